// The compose window with the real mail library against OpenSMTPD on 127.0.0.1: what the
// server accepts and what it refuses, as the status line and the send log show it.
#include <gmock/gmock.h>

#include "send_fixture.h"
#include "test_servers.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class RealServerSend : public SendWindowTest {
protected:
    void SetUp() override {
        SendWindowTest::SetUp();
        mailboxes = testservers::Dovecot::Start({{"alice", "secret"}});
        ASSERT_TRUE(mailboxes);
        smtp = testservers::Smtpd::Start(*mailboxes);
        ASSERT_TRUE(smtp);
        Store("server", smtp->server());
        Store("from", "me@localhost");
    }

    std::unique_ptr<testservers::Dovecot> mailboxes;
    std::unique_ptr<testservers::Smtpd> smtp;
};

TEST_F(RealServerSend, AcceptedMailIsDeliveredAndARefusedOneShowsTheServersReason) {
    headless::AnswerMessageBoxes({fw::IDYES, fw::IDYES});
    std::string refusal;

    RunComposeWindow([&](headless::Window& w) {
        w.Type(IDC_DESTINATION, "alice@localhost");
        w.Type(IDC_SUBJECT, "件名");
        w.Type(IDC_BODY, "一通目");
        w.Click(IDC_SEND);
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "送信が完了しました。");

        w.ClearText(IDC_DESTINATION);
        w.Type(IDC_DESTINATION, "stranger@elsewhere.example");
        w.Type(IDC_BODY, "二通目");
        w.Click(IDC_SEND);
        refusal = w.Text(IDC_SEND_STATUS);
        EXPECT_THAT(refusal, StartsWith("送信ｴﾗｰ("));
        EXPECT_THAT(refusal, HasSubstr("550"));
    });

    const auto deliveries = smtp->WaitForDelivery("alice", 1);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].envelopeFrom, "me@localhost");

    // The log's error line holds the reason the status line showed in brackets.
    const std::string reason = refusal.substr(std::string("送信ｴﾗｰ(").size(),
                                              refusal.size() - std::string("送信ｴﾗｰ()").size());
    const std::string log = SendLog();
    EXPECT_THAT(log, HasSubstr("一通目\r\n==="));
    EXPECT_THAT(log, HasSubstr("二通目\r\n[ error ] " + reason + "\r\n==="));
}

}  // namespace
