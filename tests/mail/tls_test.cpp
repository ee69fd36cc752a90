// TLS and SMTP AUTH of the mail library against real servers on 127.0.0.1 (an aiosmtpd
// submission server, Dovecot with TLS) and a scripted peer, with certificates made for
// the run. CTest runs it for the Linux build and again for the Windows build under Wine
// (see mail_client.h).
#include <cstring>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mail/connection.h"
#include "mail/mail.h"
#include "mail/reply.h"
#include "mail/smtp_auth.h"
#include "mail_client.h"
#include "test_servers.h"

namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using testing::SizeIs;
using testservers::Submission;

// The password of every account these servers are started with.
constexpr const char* kPassword = "s3cret-pw";

using mailclient::Outcome;

Outcome SendAs(const std::string& server, const std::string& user,
               const std::string& password = kPassword) {
    return mailclient::Send(server, user, password);
}

// The account is always alice; password may carry a prefix, as in Pop3TlsTest.
Outcome Fetch(const std::string& server, const std::string& password, const std::string& dir) {
    return mailclient::Fetch(server, "alice", password, dir);
}

class TlsTest : public testing::Test {
protected:
    void SetUp() override { mail::NetworkTimeouts() = {3000, 5000}; }
    void TearDown() override { mail::NetworkTimeouts() = {}; }

    // Member order matters: m_trust is built from m_certificates' CA, so m_certificates must be
    // declared first.
    testservers::TestCertificates m_certificates;
    testservers::TrustOnly m_trust{m_certificates.ca()};
};

struct MechanismCase {
    const char* offered;  // what the server offers, blank-separated
    const char* used;     // what the client must pick
};

class SubmissionAuthTest : public TlsTest, public testing::WithParamInterface<MechanismCase> {};

TEST_P(SubmissionAuthTest, MailArrivesOverStartTlsAfterLogin) {
    std::vector<std::string> offered;
    // Splits the offered list at single blanks; "CRAM-MD5 LOGIN" gives {"CRAM-MD5", "LOGIN"}.
    for (const char* p = GetParam().offered; *p;) {
        const char* end = std::strchr(p, ' ');
        offered.emplace_back(p, end ? end - p : std::strlen(p));
        p = end ? end + 1 : p + std::strlen(p);
    }
    auto server = Submission::Start(m_certificates, Submission::Mode::StartTls,
                                    {{"alice", kPassword}}, 0, offered);
    ASSERT_TRUE(server);
    Outcome sent = SendAs(server->server(), "alice");
    EXPECT_EQ(sent.result, 1) << sent.error;
    auto mails = server->Received(1);
    ASSERT_THAT(mails, SizeIs(1));
    // The server's record of the mail names the logged-in user and the recipient.
    EXPECT_THAT(mails[0], AllOf(HasSubstr("user: alice\n"), HasSubstr("to: bob@example.jp\n")));
    ASSERT_FALSE(mail::AuthMechanismOrder(offered, true).empty());
    // The cases show the order for the second argument true: PLAIN, then LOGIN, then CRAM-MD5.
    EXPECT_EQ(mail::AuthMechanismOrder(offered, true).front(),
              std::string_view(GetParam().used) == "CRAM-MD5" ? mail::AuthMechanism::CramMd5
              : std::string_view(GetParam().used) == "PLAIN"  ? mail::AuthMechanism::Plain
                                                              : mail::AuthMechanism::Login);
}

INSTANTIATE_TEST_SUITE_P(EachMechanism, SubmissionAuthTest,
                         testing::Values(MechanismCase{"CRAM-MD5 PLAIN LOGIN", "PLAIN"},
                                         MechanismCase{"CRAM-MD5 LOGIN", "LOGIN"},
                                         MechanismCase{"CRAM-MD5", "CRAM-MD5"}));

TEST_F(TlsTest, WrongPasswordFailsWithTheServersReasonAndNeverShowsThePassword) {
    auto server = Submission::Start(m_certificates, Submission::Mode::StartTls,
                                    {{"alice", "the-right-one"}}, 0, {"PLAIN"});
    ASSERT_TRUE(server);
    Outcome sent = SendAs(server->server(), "alice", "wrong-pass");
    EXPECT_EQ(sent.result, 0);
    // The error carries the server's exact reply and no trace of the password.
    EXPECT_EQ(sent.error, "AUTH refused: 535 5.7.8 Authentication credentials invalid");
    // Waits for no mail and finds none: the refused login sent nothing.
    EXPECT_THAT(server->Received(0), SizeIs(0));
}

TEST_F(TlsTest, WithoutLoginTheServerThatDemandsOneRefusesTheMail) {
    auto server =
        Submission::Start(m_certificates, Submission::Mode::StartTls, {{"alice", kPassword}});
    ASSERT_TRUE(server);
    // An empty user means no AUTH, so the server refuses MAIL FROM with 530.
    Outcome sent = SendAs(server->server(), "");
    EXPECT_EQ(sent.result, 0);
    EXPECT_THAT(sent.error, HasSubstr("MAIL FROM refused: 530"));
}

TEST_F(TlsTest, UntrustedCertificateSendsNothingAndSaysWhy) {
    auto submission =
        Submission::Start(m_certificates, Submission::Mode::StartTls, {{"alice", kPassword}});
    auto pop3 = testservers::Dovecot::StartWithTls({{"alice", kPassword}}, m_certificates);
    ASSERT_TRUE(submission && pop3);
    // A mail is waiting, so a fetch that failed to stop would have something to take.
    pop3->Deliver("alice", "Subject: kept\r\n\r\nbody\r\n");
    testservers::TestCertificates strangers;
    // Only the strangers' CA is trusted here, so neither server's certificate chains to it.
    testservers::TrustOnly trust(strangers.ca());

    Outcome sent = SendAs(submission->server(), "alice");
    EXPECT_EQ(sent.result, 0);
    // The text in parentheses is the verifier's reason.
    EXPECT_EQ(sent.error, "certificate not trusted (unable to get local issuer certificate)");
    EXPECT_THAT(submission->Received(0), SizeIs(0));

    TempDirectory dir;
    Outcome fetched = Fetch(pop3->server(), kPassword, dir.Path());
    EXPECT_EQ(fetched.result, 0);
    EXPECT_EQ(fetched.error, "certificate not trusted (unable to get local issuer certificate)");
    // No login reached the server: its log names no user.
    EXPECT_THAT(ReadFileBytes(pop3->root() + "/dovecot.log"), Not(HasSubstr("user=<alice>")));
}

// By address and by name: the two are matched against different names of the certificate.
TEST_F(TlsTest, CertificateForAnotherHostIsRefused) {
    // The certificate names only mail.other.example, so neither the address nor the loopback name
    // matches it.
    testservers::TestCertificates elsewhere("DNS:mail.other.example");
    testservers::TrustOnly trust(elsewhere.ca());
    auto server = Submission::Start(elsewhere, Submission::Mode::StartTls, {{"alice", kPassword}});
    ASSERT_TRUE(server);
    // Keeps the ":port" part, including the colon, so it can be joined to each host.
    const std::string port = server->server().substr(server->server().find(':'));
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        Outcome sent = SendAs(host + port, "alice");
        EXPECT_EQ(sent.result, 0);
        // The error names the host exactly as it was given.
        EXPECT_EQ(sent.error, "certificate not valid for " + host);
    }
    EXPECT_THAT(server->Received(0), SizeIs(0));
}

TEST_F(TlsTest, RepliesSentBeforeTheHandshakeAreDropped) {
    // The server sends extra replies before the handshake; the client must discard them, not read
    // them as answers given inside TLS.
    auto server = Submission::Start(m_certificates, Submission::Mode::Injection, {});
    ASSERT_TRUE(server);
    Outcome sent = SendAs(server->server(), "");
    EXPECT_EQ(sent.result, 1) << sent.error;
    auto mails = server->Received(1);
    ASSERT_THAT(mails, SizeIs(1));
    // Inside TLS the client greets again before anything else.
    EXPECT_THAT(mails[0], HasSubstr("to: EHLO "));
}

TEST_F(TlsTest, PlainLoopbackServerGetsTheLoginUnencrypted) {
    using P = testservers::ScriptedPeer;
    // No STARTTLS is offered; on loopback the client still logs in with PLAIN over plain text.
    P peer({P::Send("220 local\r\n"), P::Receive(), P::Send("250-local\r\n250 AUTH PLAIN\r\n"),
            P::Receive(), P::Send("235 ok\r\n"), P::Receive(), P::Send("250 ok\r\n"), P::Receive(),
            P::Send("250 ok\r\n"), P::Receive(), P::Send("354 go\r\n"), P::ReceiveData(),
            P::Send("250 ok\r\n"), P::Receive(), P::Send("221 bye\r\n")});
    Outcome sent = SendAs(peer.server(), "alice");
    EXPECT_EQ(sent.result, 1) << sent.error;
    ASSERT_THAT(peer.Received(), testing::Contains("AUTH PLAIN AGFsaWNlAHMzY3JldC1wdw=="));
}

class Pop3TlsTest : public TlsTest, public testing::WithParamInterface<const char*> {};

// Dovecot's log says ", TLS," for a login inside TLS (on loopback it also says "secured").
TEST_P(Pop3TlsTest, FetchesAfterStls) {
    auto pop3 = testservers::Dovecot::StartWithTls({{"alice", kPassword}}, m_certificates);
    ASSERT_TRUE(pop3);
    pop3->Deliver("alice", "Subject: over TLS\r\n\r\nbody\r\n");
    TempDirectory dir;
    // The "a " prefix selects APOP, as the suite's name says; an empty prefix means USER and PASS.
    Outcome fetched = Fetch(pop3->server(), std::string(GetParam()) + kPassword, dir.Path());
    EXPECT_EQ(fetched.result, 1) << fetched.error;
    EXPECT_THAT(ReadFileBytes(pop3->root() + "/dovecot.log"),
                AllOf(HasSubstr("user=<alice>"), HasSubstr(", TLS,")));
}

INSTANTIATE_TEST_SUITE_P(UserPassAndApop, Pop3TlsTest, testing::Values("", "a "));

TEST(AuthRefusal, PasswordGoesOnlyEncryptedOrToThisMachine) {
    // An empty result means the password may go; only a connection with no encryption and not on
    // loopback is refused.
    EXPECT_EQ(mail::AuthRefusal(/*encrypted=*/true, /*loopback=*/false), "");
    EXPECT_EQ(mail::AuthRefusal(true, true), "");
    EXPECT_EQ(mail::AuthRefusal(false, true), "");
    EXPECT_THAT(std::string(mail::AuthRefusal(false, false)), HasSubstr("no TLS"));
}

TEST(CramMd5, AnswersTheWorkedExample) {
    // A fixed user, secret and challenge with the expected base64 response.
    EXPECT_EQ(mail::CramMd5Response("tim", "tanstaaftanstaaf",
                                    "<1896.697170952@postoffice.reston.mci.net>"),
              "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
}

TEST(SmtpExtensions, FromEhloReplies) {
    // The first line names the host. The lines include lower-case names, a double blank, the AUTH=
    // form and a repeated mechanism; SIZE is ignored.
    mail::SmtpReply ehlo{250,
                         "",
                         mail::ReadStatus::Ok,
                         {"mail.example", "starttls", "AUTH LOGIN  plain", "AUTH=CRAM-MD5",
                          "AUTH PLAIN CRAM-MD5", "SIZE 1000"}};
    mail::SmtpExtensions offered = mail::ParseExtensions(ehlo);
    EXPECT_TRUE(offered.startTls);
    // Names are upper-cased and each is listed once, in the order they are first seen.
    EXPECT_THAT(offered.auth, testing::ElementsAre("LOGIN", "PLAIN", "CRAM-MD5"));
    // The greeting line names the host, never an extension.
    EXPECT_FALSE(mail::ParseExtensions({250, "", mail::ReadStatus::Ok, {"STARTTLS"}}).startTls);
    // A reply whose code is not 250 gives no mechanisms.
    EXPECT_TRUE(
        mail::ParseExtensions({500, "", mail::ReadStatus::Ok, {"x", "STARTTLS"}}).auth.empty());
}

TEST(AuthChallenge, DecodesOnlyAWellFormedChallenge) {
    std::string challenge;
    EXPECT_TRUE(mail::AuthChallenge({334, "", mail::ReadStatus::Ok, {"PDEyMz4="}}, challenge));
    EXPECT_EQ(challenge, "<123>");
    EXPECT_FALSE(mail::AuthChallenge({334, "", mail::ReadStatus::Ok, {"not base64!"}}, challenge));
    EXPECT_FALSE(mail::AuthChallenge({235, "", mail::ReadStatus::Ok, {"PDEyMz4="}}, challenge));
    EXPECT_FALSE(mail::AuthChallenge({334, "", mail::ReadStatus::Ok, {"PDEy", "Mz4="}}, challenge));
}

}  // namespace
