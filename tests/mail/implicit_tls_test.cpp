// Servers on the standard ports that mean TLS from the first byte: submission on 465 and
// POP3S on 995 (this test holds both ports while it runs), for both builds as tls_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mail/connection.h"
#include "mail_client.h"
#include "test_servers.h"

namespace {

using testing::HasSubstr;

class ImplicitTlsTest : public testing::Test {
protected:
    void SetUp() override { mail::NetworkTimeouts() = {3000, 5000}; }
    void TearDown() override { mail::NetworkTimeouts() = {}; }

    testservers::TestCertificates m_certificates;
    testservers::TrustOnly m_trust{m_certificates.ca()};
};

TEST_F(ImplicitTlsTest, SubmissionOn465) {
    auto server = testservers::Submission::Start(
        m_certificates, testservers::Submission::Mode::Implicit, {{"alice", "pw"}}, 465);
    ASSERT_TRUE(server);
    const mailclient::Outcome sent = mailclient::Send("127.0.0.1:465", "alice", "pw");
    EXPECT_EQ(sent.result, 1) << sent.error;
    auto mails = server->Received(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_THAT(mails[0], HasSubstr("user: alice\n"));
}

TEST_F(ImplicitTlsTest, Pop3sOn995WithUserPassAndApop) {
    auto pop3 = testservers::Dovecot::StartWithTls({{"alice", "pw"}}, m_certificates, 995);
    ASSERT_TRUE(pop3);
    pop3->Deliver("alice", "Subject: one\r\n\r\nbody\r\n");
    TempDirectory dir;
    for (const char* password : {"pw", "a pw"}) {
        const mailclient::Outcome fetched =
            mailclient::Fetch("localhost:995", "alice", password, dir.Path());
        EXPECT_EQ(fetched.result, 1) << fetched.error;
    }
    EXPECT_THAT(ReadFileBytes(pop3->root() + "/dovecot.log"), HasSubstr(", TLS,"));
}

}  // namespace
