// The compose window with the real mail library against OpenSMTPD on 127.0.0.1: what the
// server accepts and what it refuses, as the status line and the send log show it.
#include <gmock/gmock.h>

#include "mail/connection.h"
#include "send_fixture.h"
#include "test_servers.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Starts a mailbox server with the single account alice/secret, then an SMTP server that delivers
// into it, and stores that server with the sender me@localhost. The mailbox server must come
// first, because the SMTP server is built from it.
class RealServerSend : public SendWindowTest {
protected:
    void SetUp() override {
        // The base SetUp deletes setup.ini, so it has to run before the Store calls below, or it
        // would erase them.
        SendWindowTest::SetUp();
        mailboxes = testservers::Dovecot::Start({{"alice", "secret"}});
        // ASSERT stops SetUp here if the server could not start, so the dereference on the next
        // line never meets a null pointer.
        ASSERT_TRUE(mailboxes);
        smtp = testservers::Smtpd::Start(*mailboxes);
        ASSERT_TRUE(smtp);
        // The address is only known once the server runs, so it is stored after Start rather than
        // fixed in advance.
        Store("server", smtp->server());
        Store("from", "me@localhost");
    }

    // Members are destroyed in reverse order, so the SMTP server goes down before the mailboxes it
    // delivers into.
    std::unique_ptr<testservers::Dovecot> mailboxes;
    std::unique_ptr<testservers::Smtpd> smtp;
};

// One window, two sends. The local address is accepted and delivered, and the outside domain is
// refused with a 550 code.
TEST_F(RealServerSend, AcceptedMailIsDeliveredAndARefusedOneShowsTheServersReason) {
    // Queues one Yes for each of the two confirmation boxes.
    headless::AnswerMessageBoxes({fw::IDYES, fw::IDYES});
    // Filled inside the window script and read after the window has closed, to check the log
    // against it.
    std::string refusal;

    RunComposeWindow([&](headless::Window& w) {
        w.Type(IDC_DESTINATION, "alice@localhost");
        w.Type(IDC_SUBJECT, "件名");
        w.Type(IDC_BODY, "一通目");
        w.Click(IDC_SEND);
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "送信が完了しました。");

        // A successful send empties subject and body but keeps the destination, so the old address
        // is cleared before the second one is typed.
        w.ClearText(IDC_DESTINATION);
        w.Type(IDC_DESTINATION, "stranger@elsewhere.example");
        // The body is already empty after the first successful send, so it is only typed.
        w.Type(IDC_BODY, "二通目");
        w.Click(IDC_SEND);
        refusal = w.Text(IDC_SEND_STATUS);
        // The status line wraps the reason as 送信ｴﾗｰ(reason).
        EXPECT_THAT(refusal, StartsWith("送信ｴﾗｰ("));
        EXPECT_THAT(refusal, HasSubstr("550"));
    });

    // Waits until alice's mailbox holds one message. A size of exactly one shows that the refused
    // second mail was not delivered there.
    const auto deliveries = smtp->WaitForDelivery("alice", 1);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].envelopeFrom, "me@localhost");

    // The log's error line holds the reason the status line showed in brackets.
    const std::string reason = refusal.substr(std::string("送信ｴﾗｰ(").size(),
                                              refusal.size() - std::string("送信ｴﾗｰ()").size());
    // The first record's body runs straight into the separator with no error line. The second
    // record carries the refusal before its separator.
    const std::string log = SendLog();
    EXPECT_THAT(log, HasSubstr("一通目\r\n==="));
    EXPECT_THAT(log, HasSubstr("二通目\r\n[ error ] " + reason + "\r\n==="));
}

// What a provider answers, as the status line shows it: Japanese first, the library's words
// after it, and the whole reason in the log.
TEST_F(SendWindowTest, ProviderRefusalsAreExplainedInJapanese) {
    using P = testservers::ScriptedPeer;
    // Builds a peer script: the greeting, a wait for the client's greeting, the advertised AUTH
    // mechanisms, a wait for the AUTH command, the given reply, and a last wait for whatever the
    // client sends next.
    auto offering = [](const std::string& auth, const std::string& reply) {
        return std::vector<P::Step>{P::Send("220 test ESMTP\r\n"),
                                    P::Receive(),
                                    P::Send("250-test\r\n250 AUTH " + auth + "\r\n"),
                                    P::Receive(),
                                    P::Send(reply),
                                    P::Receive()};
    };
    // Each expected explanation becomes the Japanese prefix inside the brackets, before ": " and
    // the library's text.
    const std::string wrongPassword = "ﾕｰｻﾞIDかﾊﾟｽﾜｰﾄﾞが違います";
    const std::string appPassword = "ｱﾌﾟﾘﾊﾟｽﾜｰﾄﾞが必要です";
    const std::string switchedOff = "このﾌﾟﾛﾊﾞｲﾀﾞはﾊﾟｽﾜｰﾄﾞでのﾛｸﾞｲﾝを受け付けていません";
    // Pairs a peer script with the explanation the status line must start with.
    struct Case {
        std::vector<P::Step> script;
        std::string explanation;
    };
    // The mapping goes by the reply's text, not its code alone. The two app-password replies carry
    // 534 and 535, and a 535 can also mean basic login is switched off. A server offering only
    // XOAUTH2 and OAUTHBEARER needs no reply step to count as switched off.
    const std::vector<Case> cases{
        {offering("PLAIN", "535 5.7.8 Authentication credentials invalid\r\n"), wrongPassword},
        {offering("PLAIN",
                  "534-5.7.9 Application-specific password required.\r\n"
                  "534 5.7.9 Learn more\r\n"),
         appPassword},
        {offering("PLAIN", "535 Application-specific password required\r\n"), appPassword},
        {offering("PLAIN",
                  "535 5.7.139 Authentication unsuccessful, basic authentication is "
                  "disabled.\r\n"),
         switchedOff},
        {offering("PLAIN", "550 5.7.30 Basic authentication is not supported\r\n"), switchedOff},
        {{P::Send("220 test ESMTP\r\n"), P::Receive(),
          P::Send("250-test\r\n250 AUTH XOAUTH2 OAUTHBEARER\r\n"), P::Receive()},
         switchedOff},
        {{P::Silence()}, "ｻｰﾊﾞｰから応答がありません"},
    };
    // Shortened so the silent peer times out quickly. It is reset after the loop so that later
    // tests get the defaults again.
    mail::NetworkTimeouts() = {1000, 1000, 2000, 1000};
    for (const Case& c : cases) {
        // A fresh scripted peer for each case, with its own address.
        P peer(c.script);
        // SetUp runs once for the whole loop, so files are removed here to give each case a new
        // setup.ini and a log holding only its own record.
        RemoveFiles();
        Store("server", peer.server());
        Store("from", "me@localhost");
        // A stored user and password make the client attempt AUTH, which the scripts answer.
        Store("smtpuser", "me");
        Store("smtppass", "pw");
        // One Yes for this case's single confirmation.
        headless::AnswerMessageBoxes({fw::IDYES});
        RunComposeWindow([&](headless::Window& w) {
            w.Type(IDC_DESTINATION, "a@localhost");
            w.Type(IDC_BODY, "本文");
            w.Click(IDC_SEND);
            const std::string status = w.Text(IDC_SEND_STATUS);
            // Streaming the status prints the actual text when the expectation fails.
            EXPECT_THAT(status, StartsWith("送信ｴﾗｰ(" + c.explanation + ": ")) << status;
            // The log's error line keeps the library's whole reason.
            const std::string reason =
                status.substr(("送信ｴﾗｰ(" + c.explanation + ": ").size(),
                              status.size() - ("送信ｴﾗｰ(" + c.explanation + ": )").size());
            // The log's error line must hold exactly the text that followed the explanation on the
            // status line.
            EXPECT_THAT(SendLog(), HasSubstr("[ error ] " + reason + "\r\n"));
        });
    }
    mail::NetworkTimeouts() = {};

    // A port where nothing listens, and a name that does not resolve.
    const std::pair<std::string, std::string> unreachable[] = {
        {"127.0.0.1:" + std::to_string(testservers::FreePort()), "ｻｰﾊﾞｰに接続を拒否されました"},
        {"nowhere.invalid", "ｻｰﾊﾞｰ名が見つかりません"},
    };
    // There is no RemoveFiles here, so the sender and login from the last case stay in place and
    // only the server is replaced.
    for (const auto& [server, explanation] : unreachable) {
        Store("server", server);
        headless::AnswerMessageBoxes({fw::IDYES});
        RunComposeWindow([&](headless::Window& w) {
            w.Type(IDC_DESTINATION, "a@localhost");
            w.Type(IDC_BODY, "本文");
            w.Click(IDC_SEND);
            EXPECT_THAT(w.Text(IDC_SEND_STATUS), StartsWith("送信ｴﾗｰ(" + explanation + ": "));
        });
    }
}

}  // namespace
