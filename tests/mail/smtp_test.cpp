// BSendMail against scripted peers (every refusal and break) and a real OpenSMTPD that
// delivers into Dovecot, from where BPOP3 fetches the mail back.
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mail/connection.h"
#include "mail/mail.h"
#include "python_reader.h"
#include "test_servers.h"
#include "text/sjis.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testservers::ScriptedPeer;

// The outcome of one BSendMail call; error is copied only when result is 0, so a success always
// leaves it empty.
struct Sent {
    int result = 0;
    std::string error;
};

Sent Send(const std::string& server, const std::string& recipients, const std::string& subject,
          const std::string& body, const std::string& from = "me@example.jp") {
    char error[MailSendErrorBytes];
    // The buffer is prefilled with 'x' and cut at index 159, so a failure that writes no message
    // shows up as 159 x's instead of passing as an empty text; this needs MailSendErrorBytes to be
    // at least 160.
    std::memset(error, 'x', sizeof error);
    error[159] = '\0';
    Sent sent;
    sent.result = BSendMail(server.c_str(), recipients.c_str(), from.c_str(), subject.c_str(),
                            body.c_str(), "", error);
    if (sent.result == 0) sent.error = error;
    return sent;
}

class SmtpTest : public testing::Test {
protected:
    // NetworkTimeouts() is shared by every test, so each test bounds its waits here and TearDown
    // resets it to the default, leaving nothing behind for the next test.
    void SetUp() override { mail::NetworkTimeouts() = {2000, 2000}; }
    void TearDown() override { mail::NetworkTimeouts() = {}; }
};

// Only the server and the credentials vary; the recipient, sender, subject and body are fixed,
// because these tests look only at the AUTH exchange.
Sent SendAuth(const std::string& server, const std::string& user, const std::string& password) {
    char error[MailSendErrorBytes] = "";
    Sent sent;
    sent.result = BSendMailAuth(server.c_str(), user.c_str(), password.c_str(), "a@x.jp",
                                "me@example.jp", "s", "b", "", error);
    if (sent.result == 0) sent.error = error;
    return sent;
}

// A server that accepts everything, one command at a time (no PIPELINING); its replies can
// be replaced step by step.
struct Dialogue {
    std::string greeting = "220 test ESMTP\r\n";
    std::string ehlo = "250-test\r\n250 8BITMIME\r\n";
    std::string helo;  // sent only when not empty (after a refused EHLO)
    std::string mail = "250 ok\r\n";
    std::string rcpt = "250 ok\r\n";
    std::string data = "354 go ahead\r\n";
    std::string done = "250 queued\r\n";

    // Each Receive takes one command line from the client and each Send writes one reply.
    // Script(4) with an empty helo gives 3 + 2 + 4·2 + 6 = 19 steps, which take 9 client entries:
    // EHLO, MAIL, four RCPT, DATA, the message and QUIT.
    std::vector<ScriptedPeer::Step> Script(int recipients = 1) const {
        using P = ScriptedPeer;
        std::vector<P::Step> s{P::Send(greeting), P::Receive(), P::Send(ehlo)};
        // The HELO round trip is added only when a reply for it is set, so a script with a refused
        // EHLO still has a matching step for the client's second greeting.
        if (!helo.empty()) s.insert(s.end(), {P::Receive(), P::Send(helo)});
        s.insert(s.end(), {P::Receive(), P::Send(mail)});
        for (int i = 0; i < recipients; ++i) s.insert(s.end(), {P::Receive(), P::Send(rcpt)});
        // ReceiveData takes the whole message up to the final dot as a single entry of Received(),
        // so the data lands in one slot.
        s.insert(s.end(), {P::Receive(), P::Send(data), P::ReceiveData(), P::Send(done),
                           P::Receive(), P::Send("221 bye\r\n")});
        return s;
    }
};

TEST_F(SmtpTest, OneSessionWithEveryRecipientInTheEnvelope) {
    ScriptedPeer peer(Dialogue().Script(4));
    // Recipients are separated by tabs; a bare cc or bcc switches the header for the addresses
    // after it, and bcc addresses go only into the envelope.
    Sent sent = Send(peer.server(), "A <a@x.jp>\tb@x.jp\tcc\tc@x.jp\tbcc\t秘密<d@x.jp>", "hi",
                     "body\r\n.\r\n.dot\r\n");
    EXPECT_EQ(sent.result, 1) << sent.error;
    const auto& got = peer.Received();
    ASSERT_EQ(got.size(), 9u);
    EXPECT_THAT(got[0], testing::MatchesRegex("EHLO \\[127\\.0\\.0\\.1\\]"));
    // Entries 1 to 6 show the envelope in the order the recipients were listed, each with the bare
    // address taken from inside the angle brackets.
    EXPECT_THAT(std::vector<std::string>(got.begin() + 1, got.begin() + 7),
                ElementsAre("MAIL FROM:<me@example.jp>", "RCPT TO:<a@x.jp>", "RCPT TO:<b@x.jp>",
                            "RCPT TO:<c@x.jp>", "RCPT TO:<d@x.jp>", "DATA"));
    const std::string& data = got[7];
    // A display name is quoted, and the second To address is folded onto a continuation line that
    // starts with a blank.
    EXPECT_THAT(data, HasSubstr("\r\nTo: \"A\" <a@x.jp>,\r\n b@x.jp\r\n"));
    EXPECT_THAT(data, HasSubstr("\r\nCc: c@x.jp\r\n"));
    // The bcc address appears nowhere in the data: not in a header and not in the display name.
    EXPECT_THAT(data, Not(HasSubstr("d@x.jp")));
    // Dot-stuffing: a line that starts with '.' gets a second dot, so the lone "." line in the
    // body is not taken for the end of the data.
    EXPECT_THAT(data, HasSubstr("\r\nbody\r\n..\r\n..dot\r\n"));
    EXPECT_EQ(got[8], "QUIT");
}

TEST_F(SmtpTest, FallsBackToHelo) {
    Dialogue d;
    d.ehlo = "500 what?\r\n";
    d.helo = "250 hello\r\n";
    ScriptedPeer peer(d.Script());
    EXPECT_EQ(Send(peer.server(), "a@x.jp", "s", "b").result, 1);
    // Entry 0 is the refused EHLO, so the HELO is the second command; the address literal in
    // brackets follows it.
    EXPECT_THAT(peer.Received()[1], HasSubstr("HELO ["));
}

// step is a pointer to the one Dialogue reply to replace, and reason is the text the error must
// contain.
struct Refusal {
    const char* name;
    std::string Dialogue::*step;
    std::string reply;
    std::string reason;
};
// gtest calls this to print the parameter, so a failing case shows its name instead of raw bytes.
void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

class SmtpRefusalTest : public SmtpTest, public testing::WithParamInterface<Refusal> {};

TEST_P(SmtpRefusalTest, FailsNamingTheStepAndTheServersWords) {
    const Refusal& r = GetParam();
    Dialogue d;
    // Replaces just that one reply and leaves the rest of the dialogue as it accepts.
    d.*r.step = r.reply;
    std::vector<ScriptedPeer::Step> script = d.Script();
    // The script stops at the refusal; the client then says QUIT.
    auto refused = std::find_if(script.begin(), script.end(), [&](const ScriptedPeer::Step& s) {
        return s.kind == ScriptedPeer::Step::Send && s.text == r.reply;
    });
    script.erase(refused + 1, script.end());
    script.push_back(ScriptedPeer::Receive());
    ScriptedPeer peer(script);
    Sent sent = Send(peer.server(), "a@x.jp", "s", "b");
    EXPECT_EQ(sent.result, 0);
    EXPECT_THAT(sent.error, HasSubstr(r.reason));
    // The error stays within 159 characters even for the 3000-character reply, and a multi-line
    // reply is joined onto one line.
    EXPECT_LE(sent.error.size(), 159u);
    EXPECT_EQ(sent.error.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(peer.Received().back(), "QUIT");
}

// The first line alone is far longer than the error buffer, so the expected reason checks only the
// start of the text that was kept.
const std::string kLongReply = "550-" + std::string(3000, 'l') + "\r\n550 end\r\n";

INSTANTIATE_TEST_SUITE_P(
    EveryStep, SmtpRefusalTest,
    testing::Values(
        Refusal{"Greeting", &Dialogue::greeting, "554 go away\r\n",
                "greeting refused: 554 go away"},
        Refusal{"MailFrom", &Dialogue::mail, "451 4.3.0 try later\r\n",
                "MAIL FROM refused: 451 4.3.0 try later"},
        Refusal{"RcptTo", &Dialogue::rcpt, "550-5.1.1 no such\r\n550 5.1.1 user\r\n",
                "RCPT TO:<a@x.jp> refused: 550-5.1.1 no such 550 5.1.1 user"},
        Refusal{"Data", &Dialogue::data, "554 no data\r\n", "DATA refused: 554 no data"},
        Refusal{"EndOfData", &Dialogue::done, "552 too big\r\n", "DATA refused: 552 too big"},
        Refusal{"OverLongReply", &Dialogue::rcpt, kLongReply, "refused: 550-lll"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(SmtpTest, RefusedEhloAndHeloBothFail) {
    Dialogue d;
    d.ehlo = "502 no\r\n";
    d.helo = "501 bad\r\n";
    auto script = d.Script();
    // Keeps the greeting, the Receive for EHLO, the 502, the Receive for HELO and the 501; the
    // added Receive takes the client's QUIT.
    script.resize(5);
    script.push_back(ScriptedPeer::Receive());
    ScriptedPeer peer(script);
    Sent sent = Send(peer.server(), "a@x.jp", "s", "b");
    EXPECT_THAT(sent.error, HasSubstr("HELO refused: 501 bad"));
}

TEST_F(SmtpTest, BrokenOrSilentServersEndWithAReason) {
    // Short waits, so each silent peer below ends the send in well under a second.
    mail::NetworkTimeouts() = {300, 300, 2000, 300};
    using P = ScriptedPeer;
    Dialogue d;
    // The script through the 354 reply, so each fault built with after() starts just as the client
    // begins the message.
    const std::vector<P::Step> untilData{P::Send(d.greeting), P::Receive(),    P::Send(d.ehlo),
                                         P::Receive(),        P::Send(d.mail), P::Receive(),
                                         P::Send(d.rcpt),     P::Receive(),    P::Send(d.data)};
    // Returns a copy of untilData with rest appended, leaving untilData unchanged for the next
    // fault.
    auto after = [&](std::vector<P::Step> rest) {
        std::vector<P::Step> script = untilData;
        script.insert(script.end(), rest.begin(), rest.end());
        return script;
    };
    struct Fault {
        std::vector<P::Step> script;
        const char* phrase;  // never reached, or lost on the way
    };
    const std::vector<Fault> faults{
        {{P::Silence()}, "Cant connect Server"},
        {{P::Close()}, "Cant connect Server"},
        {after({P::Close()}), "Connection lost (DATA"},
        {after({P::ReceiveData(), P::Silence()}), "Connection lost (DATA: no answer"},
        // Past the final dot the server may have the mail: a blind retry would duplicate it.
        {after({P::ReceiveData(), P::Close()}), "; the mail may have been sent"},
        {after({P::ReceiveData(), P::Silence()}), "; the mail may have been sent"},
        {after({P::ReceiveData(), P::Endless("250-still thinking\r\n", 50)}), "Connection lost"},
        {{P::Send("220-never ending\r\n"), P::Silence()}, "Cant connect Server"},
        {{P::Send("hello, I am not SMTP\r\n"), P::Receive()}, "greeting refused"},
    };
    for (const Fault& fault : faults) {
        ScriptedPeer peer(fault.script);
        // The 300000-byte body takes many writes, so a peer that closes right after 354 goes away
        // while the client is still sending.
        Sent sent = Send(peer.server(), "a@x.jp", "s", std::string(300000, 'b'));
        EXPECT_EQ(sent.result, 0);
        EXPECT_THAT(sent.error, HasSubstr(fault.phrase));
        EXPECT_LE(sent.error.size(), 159u);
    }
    // FreePort gives a port on which nothing listens, so the connect itself is refused.
    Sent refused = Send("127.0.0.1:" + std::to_string(testservers::FreePort()), "a@x.jp", "s", "b");
    EXPECT_THAT(refused.error, HasSubstr("Cant connect Server"));
}

// A server may check a mail at length before it answers its data; the mail is sent, not
// failed (a resend would duplicate it).
TEST_F(SmtpTest, FinalReplyToTheDataMayTakeLongerThanOtherReplies) {
    // Only the fourth value is longer than the 1000 ms pause; if the final reply were held to the
    // 300 ms waits, this send would fail.
    mail::NetworkTimeouts() = {300, 300, 2000, 3000};
    Dialogue d;
    std::vector<ScriptedPeer::Step> script = d.Script();
    auto done = std::find_if(script.begin(), script.end(), [&](const ScriptedPeer::Step& s) {
        return s.kind == ScriptedPeer::Step::Send && s.text == d.done;
    });
    // The pause goes just before the "250 queued" reply, that is, after the client has sent the
    // final dot.
    script.insert(done, ScriptedPeer::Pause(1000));
    ScriptedPeer peer(script);
    Sent sent = Send(peer.server(), "a@x.jp", "s", "b");
    EXPECT_EQ(sent.result, 1) << sent.error;
}

// Once the final dot is out a cancel cannot take the mail back: the reply is awaited.
TEST_F(SmtpTest, CancelAfterTheFinalDotWaitsForTheReply) {
    using P = ScriptedPeer;
    Dialogue d;
    std::vector<P::Step> script = d.Script();
    auto done = std::find_if(script.begin(), script.end(), [&](const P::Step& s) {
        return s.kind == P::Step::Send && s.text == d.done;
    });
    // The cancel comes 300 ms in, inside this 800 ms pause, so it lands while the client waits for
    // the reply to the data.
    script.insert(done, P::Pause(800));
    ScriptedPeer peer(script);
    std::thread cancel([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // BInterrupt sets a cancel flag that the library reads from the sending thread.
        BInterrupt(1);
    });
    Sent sent = Send(peer.server(), "a@x.jp", "s", "b");
    cancel.join();
    // The flag stays set until it is cleared, so it is reset here before any other send runs.
    BInterrupt(0);
    EXPECT_EQ(sent.result, 1) << sent.error;
}

// With PIPELINING, MAIL, every RCPT and DATA go out before any reply is read: this peer
// answers only once it has all three, so a client waiting in between would time out.
TEST_F(SmtpTest, PipelinedEnvelopeGoesInOneFlight) {
    using P = ScriptedPeer;
    // The peer takes four commands (MAIL, two RCPT and DATA) before it writes all four replies in
    // one piece.
    ScriptedPeer peer({P::Send("220 test ESMTP\r\n"), P::Receive(),
                       P::Send("250-test\r\n250 PIPELINING\r\n"), P::Receive(), P::Receive(),
                       P::Receive(), P::Receive(),
                       P::Send("250 ok\r\n250 ok\r\n250 ok\r\n354 go ahead\r\n"), P::ReceiveData(),
                       P::Send("250 queued\r\n"), P::Receive()});
    Sent sent = Send(peer.server(), "a@x.jp\tb@x.jp", "s", "b");
    EXPECT_EQ(sent.result, 1) << sent.error;
    EXPECT_THAT(
        std::vector<std::string>(peer.Received().begin() + 1, peer.Received().begin() + 5),
        ElementsAre("MAIL FROM:<me@example.jp>", "RCPT TO:<a@x.jp>", "RCPT TO:<b@x.jp>", "DATA"));
    EXPECT_EQ(peer.Received().back(), "QUIT");
}

// A refused recipient in the flight while the server still takes DATA: the mail must reach
// nobody, so not even an empty one is ended with a dot; the connection is dropped.
TEST_F(SmtpTest, PipelinedRefusalInTheMiddleSendsNoMail) {
    using P = ScriptedPeer;
    // Five commands (MAIL, three RCPT and DATA) are taken first; the replies refuse the second
    // recipient while DATA still gets 354.
    ScriptedPeer peer({P::Send("220 test ESMTP\r\n"), P::Receive(),
                       P::Send("250-test\r\n250 PIPELINING\r\n"), P::Receive(), P::Receive(),
                       P::Receive(), P::Receive(), P::Receive(),
                       P::Send("250 ok\r\n250 ok\r\n550 5.1.1 no such user\r\n250 ok\r\n"
                               "354 go ahead\r\n"),
                       P::ReceiveData()});
    Sent sent = Send(peer.server(), "a@x.jp\tb@x.jp\tc@x.jp", "s", "b");
    EXPECT_EQ(sent.result, 0);
    // The error names the address that the refused reply belongs to, matched by its place in the
    // flight.
    EXPECT_THAT(sent.error, HasSubstr("RCPT TO:<b@x.jp> refused: 550 5.1.1 no such user"));
    EXPECT_EQ(peer.Received().back(), "");  // the connection ended before any data
}

struct AuthCase {
    const char* name;
    std::vector<ScriptedPeer::Step> afterEhlo;  // the server's side of AUTH
    std::vector<std::string> commands;          // what the client sends for it
    // Whether the login succeeds, and so whether the script goes on with the mail.
    bool accepted;
};

// On loopback without TLS, CRAM-MD5 comes first; a server that lists it but refuses it
// (535 or 504) gets the next mechanism, once.
TEST_F(SmtpTest, RefusedMechanismFallsBackToTheNextOnce) {
    using P = ScriptedPeer;
    // A 334 reply that carries a base64 challenge for CRAM-MD5.
    const std::string challenge = "334 PDEyMzQ1QGxvY2FsaG9zdD4=\r\n";
    const std::vector<AuthCase> cases{
        {"CRAM-MD5 refused, PLAIN taken",
         {P::Receive(), P::Send(challenge), P::Receive(), P::Send("535 5.7.8 no\r\n"), P::Receive(),
          P::Send("235 ok\r\n")},
         {"AUTH CRAM-MD5", "", "AUTH PLAIN AG1lAHB3"},
         true},
        {"CRAM-MD5 not available, PLAIN taken",
         {P::Receive(), P::Send("504 5.5.4 unrecognized\r\n"), P::Receive(), P::Send("235 ok\r\n")},
         {"AUTH CRAM-MD5", "AUTH PLAIN AG1lAHB3"},
         true},
        {"both refused: no third try",
         {P::Receive(), P::Send("504 5.5.4 unrecognized\r\n"), P::Receive(),
          P::Send("535 5.7.8 bad\r\n"), P::Receive()},
         {"AUTH CRAM-MD5", "AUTH PLAIN AG1lAHB3", "QUIT"},
         false},
    };
    for (const AuthCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with a greeting and an EHLO reply that offers three mechanisms, and is
        // followed by that case's AUTH steps.
        std::vector<P::Step> script{P::Send("220 test ESMTP\r\n"), P::Receive(),
                                    P::Send("250-test\r\n250 AUTH CRAM-MD5 PLAIN LOGIN\r\n")};
        script.insert(script.end(), c.afterEhlo.begin(), c.afterEhlo.end());
        // Only an accepted login goes on to MAIL, RCPT, DATA and the final 250; a refused one ends
        // where its own steps end.
        if (c.accepted) {
            for (const char* reply : {"250 ok\r\n", "250 ok\r\n", "354 go\r\n"})
                script.insert(script.end(), {P::Receive(), P::Send(reply)});
            script.insert(script.end(), {P::ReceiveData(), P::Send("250 queued\r\n")});
        }
        ScriptedPeer peer(script);
        Sent sent = SendAuth(peer.server(), "me", "pw");
        EXPECT_EQ(sent.result, c.accepted ? 1 : 0) << sent.error;
        if (!c.accepted) {
            EXPECT_EQ(sent.error, "AUTH refused: 535 5.7.8 bad");
        }
        // EHLO is dropped, and only as many commands as the case lists are compared, so the MAIL
        // and RCPT after an accepted login are ignored; if the client sent fewer, the sizes
        // differ.
        std::vector<std::string> auth(peer.Received().begin() + 1, peer.Received().end());
        auth.resize(std::min(auth.size(), c.commands.size()));
        for (std::size_t i = 0; i < auth.size(); ++i) {
            if (c.commands[i].empty()) auth[i].clear();  // the digest differs per challenge
        }
        EXPECT_EQ(auth, c.commands);
    }
}

TEST_F(SmtpTest, TokenOnlyServerSaysPasswordLoginIsOff) {
    using P = ScriptedPeer;
    ScriptedPeer peer({P::Send("220 test ESMTP\r\n"), P::Receive(),
                       P::Send("250-test\r\n250 AUTH XOAUTH2 OAUTHBEARER\r\n"), P::Receive()});
    EXPECT_THAT(SendAuth(peer.server(), "me", "pw").error,
                HasSubstr("password login switched off"));
}

TEST_F(SmtpTest, BadAddressesAreRefusedBeforeConnecting) {
    // Nothing listens on port 1: each reason comes from the checks before the connection.
    const std::string server = "127.0.0.1:1";
    // An empty list, or one with only tabs and cc/bcc markers, counts as having no recipient.
    EXPECT_THAT(Send(server, "", "s", "b").error, HasSubstr("No recipient address"));
    EXPECT_THAT(Send(server, "\t\tcc\t\tbcc\t", "s", "b").error, HasSubstr("No recipient address"));
    // Each bad address has a line break, a non-ASCII local part or a blank inside the address; the
    // one in the cc section shows that the check covers every section.
    for (const std::string& bad :
         {std::string("a@x\r\nRCPT TO:evil@x"), std::string("a@x\r\nRCPT TO:<evil@x>"),
          std::string("a@x\n<evil@x>"), std::string("名前<山田@x>"), std::string("Name <a b@x>"),
          std::string("cc\tc@x\nDATA")}) {
        Sent sent = Send(server, bad, "s", "b");
        EXPECT_THAT(sent.error, HasSubstr("Invalid address")) << bad;
        // The error never repeats the line break from the input.
        EXPECT_EQ(sent.error.find_first_of("\r\n"), std::string::npos);
    }
    // A sender with a line break is refused, and the error names the sender.
    EXPECT_THAT(Send(server, "a@x", "s", "b", "me@x\r\nRSET").error, HasSubstr("Sender"));
    // A line break before the <...> would make the address in it the one used.
    EXPECT_THAT(Send(server, "a@x", "s", "b", "me@x\r\n<evil@x>").error,
                HasSubstr("(line break in the address)"));
}

// --- The real servers ------------------------------------------------------------------------

class RealServersTest : public SmtpTest {
protected:
    // Both servers start once for the whole suite. Smtpd is started against the Dovecot instance,
    // so if Dovecot fails, smtp stays null and each SetUp stops at its assertion.
    static void SetUpTestSuite() {
        pop3 = testservers::Dovecot::Start({{"alice", "secret1"}, {"bob", "secret2"}});
        if (pop3) smtp = testservers::Smtpd::Start(*pop3);
    }
    static void TearDownTestSuite() {
        // smtp is reset first, since it was started against pop3.
        smtp.reset();
        pop3.reset();
    }
    void SetUp() override {
        SmtpTest::SetUp();
        ASSERT_TRUE(pop3 && smtp);
        // The mailboxes are emptied before each test, so WaitForDelivery counts only that test's
        // mail.
        pop3->Clear("alice");
        pop3->Clear("bob");
    }

    static inline std::unique_ptr<testservers::Dovecot> pop3;
    static inline std::unique_ptr<testservers::Smtpd> smtp;
};

// Half-width katakana, circled digits and a full-width colon, which both decoders must bring back
// unchanged.
const std::string kSubject = "ﾃｽﾄ①の件：会議";
const std::string kName = "山田 ﾀﾛｳ";
// The body has a line holding only ".", so the dot-stuffing must be undone on the way back.
const std::string kBody = "こんにちは。\r\nﾊﾝｶｸｶﾀｶﾅと①②、\r\n.\r\n最後の行";

TEST_F(RealServersTest, JapaneseMailArrivesAndIsFetchedBackWhole) {
    Sent sent = Send(smtp->server(), kName + "<alice@localhost>\tbcc\tbob@localhost", kSubject,
                     kBody, "田中<tanaka@example.jp>");
    ASSERT_EQ(sent.result, 1) << sent.error;

    // Both arrive; the blind copy only through the envelope.
    auto alice = smtp->WaitForDelivery("alice", 1);
    auto bob = smtp->WaitForDelivery("bob", 1);
    ASSERT_EQ(alice.size(), 1u);
    ASSERT_EQ(bob.size(), 1u);
    EXPECT_EQ(alice[0].envelopeFrom, "tanaka@example.jp");
    EXPECT_EQ(bob[0].envelopeTo, "bob@localhost");
    // Bob's copy holds no trace of his own address; it reached him only through the envelope.
    EXPECT_THAT(bob[0].message, Not(HasSubstr("bob")));

    // Fetched over POP3, first kept and then deleted on the server.
    TempDirectory dir;
    MailArray array{};
    char error[MailErrorBytes] = "";
    ASSERT_EQ(BPOP3(pop3->server().c_str(), "alice", "secret1", "SAVE 1", dir.Path().c_str(),
                    &array, error),
              1)
        << error;
    // slot[1] names the saved file, which both decoders read below; the array's slots count from
    // 1.
    std::string saved = array.slot[1];
    BFreeArray(&array);
    EXPECT_EQ(pop3->CountWaiting("alice"), 1);
    // The password prefixed with "a ", as in Pop3TlsTest's case, together with "SAVD 1";
    // afterwards no mail is waiting on the server.
    ASSERT_EQ(BPOP3(pop3->server().c_str(), "alice", "a secret1", "SAVD 1", dir.Path().c_str(),
                    &array, error),
              1)
        << error;
    BFreeArray(&array);
    EXPECT_EQ(pop3->CountWaiting("alice"), 0);

    // Our own decoder gives back exactly the texts that were sent...
    MailArray lines{};
    // BMIME returns the number of lines it decoded, found in slots 1 to n.
    int n = BMIME("get", saved.c_str(), dir.Path().c_str(), &lines, error);
    std::vector<std::string> decoded;
    for (int i = 1; i <= n; ++i) decoded.push_back(lines.slot[i]);
    BFreeArray(&lines);
    ASSERT_FALSE(decoded.empty());
    // The Date value changes with every run, so only its prefix is checked.
    EXPECT_TRUE(decoded[0].starts_with("Date: ")) << decoded[0];
    EXPECT_THAT(
        std::vector<std::string>(decoded.begin() + 1, decoded.end()),
        ElementsAre("From: 田中 <tanaka@example.jp>", "To: " + kName + " <alice@localhost>",
                    "Subject: " + kSubject, "", "こんにちは。", "ﾊﾝｶｸｶﾀｶﾅと①②、", ".", "最後の行"));

    // ...and so does one that knows nothing of our code.
    PythonReading r = ReadWithPython(saved);
    EXPECT_EQ(r.defects, "");
    // The Python reading is UTF-8, so each expected text goes through sjis::ToUtf8 before the
    // comparison.
    EXPECT_EQ(r.subject, sjis::ToUtf8(kSubject));
    EXPECT_EQ(r.to, sjis::ToUtf8(kName) + " <alice@localhost>");
    EXPECT_EQ(r.fromName, sjis::ToUtf8("田中"));
    EXPECT_EQ(r.fromAddress, "tanaka@example.jp");
    EXPECT_EQ(r.bcc, "");
    std::string body = r.body;
    // The carriage returns are removed on both sides, so only the line breaks' places are
    // compared, not their form.
    std::erase(body, '\r');
    std::string expected = sjis::ToUtf8(kBody);
    std::erase(expected, '\r');
    EXPECT_EQ(body, expected);
}

// OpenSMTPD offers PIPELINING: the refusal in the middle of the flight still stops the mail
// for the recipients before and after it.
TEST_F(RealServersTest, UnknownRecipientIsRefusedWithTheServersReply) {
    Sent sent = Send(smtp->server(), "alice@localhost\tnobody@localhost\tbob@localhost", "s", "b");
    EXPECT_EQ(sent.result, 0);
    // Only the class of the server's reply, a leading 5, is fixed; the rest of its words belong to
    // OpenSMTPD.
    EXPECT_THAT(sent.error, HasSubstr("RCPT TO:<nobody@localhost> refused: 5"));
    // A mail that went out after this would land first: nothing of the refused one came.
    ASSERT_EQ(Send(smtp->server(), "bob@localhost", "s", "second").result, 1);
    ASSERT_EQ(smtp->WaitForDelivery("bob", 1).size(), 1u);
    // Alice gets nothing within 300 ms, and bob's one mail is the second.
    EXPECT_EQ(smtp->WaitForDelivery("alice", 1, 300).size(), 0u);
    const auto bob = smtp->WaitForDelivery("bob", 2, 300);
    ASSERT_EQ(bob.size(), 1u);
    EXPECT_THAT(bob[0].message, HasSubstr("second"));
}

}  // namespace
