// The mail library over real sockets on 127.0.0.1, against scripted peers: what differs
// between the systems' socket layers (Winsock on Windows) and builds (no TLS on Windows).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "scripted_peer.h"
#include "transport/connection.h"
#include "transport/mail.h"
#include "transport/tls.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testservers::ScriptedPeer;

// A non-ASCII body, so each mail sent here carries multibyte text through the sending path.
const char* const kBody = "本文";

// Returns what BSendMail returns: the tests below expect 1 when the mail went out and 0 on
// failure, with the reason written into error.
int Send(const std::string& server, char* error) {
    return BSendMail(server.c_str(), "to@example.jp", "from@example.jp", "subject", kBody, "",
                     error);
}

// The tests change the shared network time-outs and the interrupt flag, so each test saves the
// time-outs first and puts them back afterwards, with BInterrupt(0) called, before the next test
// starts.
class Wire : public testing::Test {
protected:
    // NetworkTimeouts() returns the shared settings themselves, so tests change them by assigning
    // to its fields.
    void SetUp() override { saved = mail::NetworkTimeouts(); }
    void TearDown() override {
        mail::NetworkTimeouts() = saved;
        BInterrupt(0);
    }
    mail::Timeouts saved;
    char error[MailSendErrorBytes] = "";
};

// The peer is destroyed before the send, so nothing listens on its port and the connect is
// refused; the error ends with the system's own reason in parentheses.
TEST_F(Wire, RefusedConnectionIsReportedInTheSystemsWords) {
    std::string server;
    {
        ScriptedPeer closed({});
        server = closed.server();
    }  // nothing listens there any more
    EXPECT_EQ(Send(server, error), 0);
    EXPECT_STREQ(error, "Cant connect Server (Connection refused)");
}

TEST_F(Wire, SilentServerTimesOut) {
    // 300 ms keeps the test short: the peer never answers, so the send has to give up on its own.
    mail::NetworkTimeouts().replyMs = 300;
    ScriptedPeer silent({ScriptedPeer::Silence()});
    EXPECT_EQ(Send(silent.server(), error), 0);
    EXPECT_THAT(error, HasSubstr("no answer from the server"));
}

// A cancel from another thread ends a wait at once, long before any time-out.
TEST_F(Wire, InterruptEndsAWaitUnderWay) {
    // A 20 s reply time-out against a cancel after 200 ms: a Cancelled error shows that the
    // interrupt ended the wait, not the time-out.
    mail::NetworkTimeouts().replyMs = 20000;
    ScriptedPeer silent({ScriptedPeer::Silence()});
    std::thread cancel([] {
        usleep(200000);
        BInterrupt(1);
    });
    EXPECT_EQ(Send(silent.server(), error), 0);
    cancel.join();
    EXPECT_THAT(error, HasSubstr("Cancelled"));
}

TEST_F(Wire, WholeMailGoesOutAndTheServerSeesOurAddress) {
    // The peer takes six things in order: EHLO, MAIL FROM, RCPT TO, DATA, the message read by
    // ReceiveData, then QUIT; so received[4] is the whole message.
    ScriptedPeer smtp({ScriptedPeer::Send("220 hi\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Send("250 ok\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Send("250 ok\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Send("250 ok\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Send("354 go\r\n"), ScriptedPeer::ReceiveData(),
                       ScriptedPeer::Send("250 queued\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Send("221 bye\r\n")});
    EXPECT_EQ(Send(smtp.server(), error), 1) << error;
    const auto& received = smtp.Received();
    ASSERT_EQ(received.size(), 6u);
    // The client names itself by its address in brackets, not by a host name.
    EXPECT_EQ(received[0], "EHLO [127.0.0.1]");
    EXPECT_EQ(received[1], "MAIL FROM:<from@example.jp>");
    EXPECT_THAT(received[4], HasSubstr("Subject: subject\r\n"));
    EXPECT_EQ(received[5], "QUIT");
}

// Runs only in builds without TLS; builds with TLS skip these tests before the base SetUp.
class WithoutTls : public Wire {
protected:
    void SetUp() override {
        if (mail::TlsAvailable()) GTEST_SKIP() << "this build has TLS";
        Wire::SetUp();
    }
};

// Ports 465 and 995 mean TLS from the first byte: a build without it says so.
TEST_F(WithoutTls, ImplicitTlsPortsFailWithAClearReason) {
    {
        // The peer listens on 465 itself, so the failure comes from the port number and not from a
        // refused connect.
        ScriptedPeer submission({ScriptedPeer::Silence()}, 465);
        EXPECT_EQ(Send("127.0.0.1:465", error), 0);
        EXPECT_STREQ(error, "TLS not available (this Windows build has no TLS)");
    }
    ScriptedPeer pop3s({ScriptedPeer::Silence()}, 995);
    MailArray array{};
    char pop3Error[MailErrorBytes] = "";
    // BPOP3 reports failure as zero or below.
    EXPECT_LE(BPOP3("127.0.0.1:995", "alice", "secret", "SAVE 1", ".", &array, pop3Error), 0);
    EXPECT_STREQ(pop3Error, "TLS not available (this Windows build has no TLS)");
    BFreeArray(&array);
}

// An offer of STARTTLS is passed over: the mail goes out plain to this machine.
TEST_F(WithoutTls, StartTlsOfferIsPassedOver) {
    // EHLO's reply offers STARTTLS, yet the client's next command is MAIL FROM; the peer then
    // closes, so the send fails, but the received lines show that STARTTLS was never sent.
    ScriptedPeer smtp({ScriptedPeer::Send("220 hi\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Send("250-hi\r\n250 STARTTLS\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Close()});
    EXPECT_EQ(Send(smtp.server(), error), 0);
    EXPECT_THAT(smtp.Received(), ElementsAre("EHLO [127.0.0.1]", "MAIL FROM:<from@example.jp>"));
}

TEST_F(WithoutTls, StlsOfferIsPassedOver) {
    // The CAPA reply lists STLS; the client goes on with USER and never sends STLS.
    ScriptedPeer pop3({ScriptedPeer::Send("+OK hi\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Send("+OK\r\nSTLS\r\nUSER\r\n.\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Close()});
    MailArray array{};
    char pop3Error[MailErrorBytes] = "";
    EXPECT_LE(BPOP3(pop3.server().c_str(), "alice", "secret", "SAVE 1", ".", &array, pop3Error), 0);
    EXPECT_THAT(pop3.Received(), ElementsAre("CAPA", "USER alice"));
    BFreeArray(&array);
}

}  // namespace
