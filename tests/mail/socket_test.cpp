// The mail library over real sockets on 127.0.0.1, against scripted peers: what differs
// between the systems' socket layers (Winsock on Windows).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "mail/connection.h"
#include "mail/mail.h"
#include "scripted_peer.h"

namespace {

using ::testing::HasSubstr;
using testservers::ScriptedPeer;

// A non-ASCII body, so the message must be encoded before it goes out.
const char* const kBody = "本文";

// The addresses and subject are fixed; error must hold MailSendErrorBytes.
int Send(const std::string& server, char* error) {
    return BSendMail(server.c_str(), "to@example.jp", "from@example.jp", "subject", kBody, "",
                     error);
}

class Wire : public testing::Test {
protected:
    // The shared timeouts are saved and restored, and any cancel flag left set is cleared, so no
    // test carries over into the next.
    void SetUp() override { saved = mail::NetworkTimeouts(); }
    void TearDown() override {
        mail::NetworkTimeouts() = saved;
        BInterrupt(0);
    }
    mail::Timeouts saved;
    char error[MailSendErrorBytes] = "";
};

TEST_F(Wire, RefusedConnectionIsReportedInTheSystemsWords) {
    std::string server;
    {
        // The peer only reserves a port; once it is destroyed at the end of the block, nothing
        // listens there and the connect is refused.
        ScriptedPeer closed({});
        server = closed.server();
    }  // nothing listens there any more
    EXPECT_EQ(Send(server, error), 0);
    // The text in parentheses is the system's own reason for the failed connect.
    EXPECT_STREQ(error, "Cant connect Server (Connection refused)");
}

TEST_F(Wire, SilentServerTimesOut) {
    // The silent greeting runs into this 300 ms limit, which gives the "no answer" text.
    mail::NetworkTimeouts().replyMs = 300;
    ScriptedPeer silent({ScriptedPeer::Silence()});
    EXPECT_EQ(Send(silent.server(), error), 0);
    EXPECT_THAT(error, HasSubstr("no answer from the server"));
}

// A cancel from another thread ends a wait at once, long before any time-out: also a wait
// inside the TLS handshake (port 465).
TEST_F(Wire, InterruptEndsAWaitUnderWay) {
    // The wait limit is far longer than the test, so only the cancel 200 ms in can end the send.
    mail::NetworkTimeouts().replyMs = 20000;
    for (int port : {0, 465}) {
        SCOPED_TRACE(port);
        // With port 465 the peer listens there, and the client starts TLS at once, so the cancel
        // lands inside the handshake.
        ScriptedPeer silent({ScriptedPeer::Silence()}, port);
        std::thread cancel([] {
            usleep(200000);
            BInterrupt(1);
        });
        EXPECT_EQ(Send(port == 0 ? silent.server() : "127.0.0.1:465", error), 0);
        cancel.join();
        EXPECT_THAT(error, HasSubstr("Cancelled"));
        // Cleared before the next round, or the next send would be cancelled at the start.
        BInterrupt(0);
    }
}

TEST_F(Wire, WholeMailGoesOutAndTheServerSeesOurAddress) {
    // The EHLO reply lists no extensions, so each command waits for its own reply; six entries are
    // taken: EHLO, MAIL, RCPT, DATA, the message and QUIT.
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
    EXPECT_EQ(received[0], "EHLO [127.0.0.1]");
    EXPECT_EQ(received[1], "MAIL FROM:<from@example.jp>");
    // Entry 4 is the whole message taken by ReceiveData.
    EXPECT_THAT(received[4], HasSubstr("Subject: subject\r\n"));
    EXPECT_EQ(received[5], "QUIT");
}

// A server that offers TLS and then refuses it gets nothing in plain text: no mail, no login.
TEST_F(Wire, TlsOfferedThenRefusedFails) {
    // STARTTLS is offered and then refused with 454; the last Receive takes the client's QUIT.
    ScriptedPeer smtp({ScriptedPeer::Send("220 hi\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Send("250-hi\r\n250 STARTTLS\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Send("454 TLS not available\r\n"), ScriptedPeer::Receive()});
    EXPECT_EQ(Send(smtp.server(), error), 0);
    EXPECT_THAT(error, HasSubstr("454 TLS not available"));
    // After the refusal the client sends only QUIT: no MAIL and no AUTH in plain text.
    EXPECT_THAT(smtp.Received(), testing::ElementsAre("EHLO [127.0.0.1]", "STARTTLS", "QUIT"));

    // The CAPA reply lists STLS; the refused STLS must stop the client before USER.
    ScriptedPeer pop3({ScriptedPeer::Send("+OK hi\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Send("+OK\r\nSTLS\r\nUSER\r\n.\r\n"), ScriptedPeer::Receive(),
                       ScriptedPeer::Send("-ERR not now\r\n"), ScriptedPeer::Receive()});
    MailArray array{};
    char pop3Error[MailErrorBytes] = "";
    // Any result of 0 or below counts as a failure here.
    EXPECT_LE(BPOP3(pop3.server().c_str(), "alice", "secret", "SAVE 1", ".", &array, pop3Error), 0);
    EXPECT_THAT(pop3Error, HasSubstr("STLS refused"));
    BFreeArray(&array);
    EXPECT_THAT(pop3.Received(), testing::ElementsAre("CAPA", "STLS", "QUIT"));
}

}  // namespace
