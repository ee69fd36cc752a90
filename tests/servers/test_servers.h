// Real mail servers and scripted fault peers for the tests, all on 127.0.0.1. Run the tests
// inside a private network namespace with loopback only (unshare --net), as root. Link the
// CMake target test_servers. Every server gets its own folder, port and (for OpenSMTPD) its
// own spool and control socket, so tests using them may run in parallel: no RESOURCE_LOCK.
//
//   auto pop3 = testservers::Dovecot::Start({{"alice", "secret1"}});
//   pop3->Deliver("alice", "Subject: hi\r\n\r\nbody\r\n");
//   BPOP3(pop3->server().c_str(), "alice", "secret1", "SAVE 1", dir, &array, error);
//
//   auto smtp = testservers::Smtpd::Start(*pop3);   // delivers to user@localhost
//   ... BSendMail(smtp->server().c_str(), "alice@localhost", ...);
//   auto mails = smtp->WaitForDelivery("alice", 1);
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_peer.h"
#include "test_files.h"

namespace testservers {

// A port on 127.0.0.1 that nothing listens on at the moment.
int FreePort();
// Waits until a server on 127.0.0.1:port greets with a line starting with greeting, or the
// time is up. (A server stopped before it has fully started can take seconds to stop.)
bool WaitUntilGreeting(int port, std::string_view greeting, int timeoutMs);

// Ends a server started by the harness (SIGTERM) and waits for it; harmless for pid <= 0.
void StopServer(pid_t pid);

struct MailUser {
    std::string name;
    std::string password;
};

// A test CA and a server certificate signed by it, made with openssl for this run. names is
// the certificate's subjectAltName.
class TestCertificates {
public:
    explicit TestCertificates(const std::string& names = "DNS:localhost,IP:127.0.0.1");
    std::string ca() const { return m_dir.Path() + "/ca.pem"; }
    std::string certificate() const { return m_dir.Path() + "/server.pem"; }
    std::string key() const { return m_dir.Path() + "/server.key"; }

private:
    TempDirectory m_dir;
};

// While it lives, OpenSSL's default trust store is caFile alone (SSL_CERT_FILE), for this
// process and the programs it starts.
class TrustOnly {
public:
    explicit TrustOnly(const std::string& caFile);
    ~TrustOnly();
    TrustOnly(const TrustOnly&) = delete;
    TrustOnly& operator=(const TrustOnly&) = delete;

private:
    std::optional<std::string> m_old;
};

// Dovecot serving POP3 with USER/PASS and APOP for users with plaintext passwords.
class Dovecot {
public:
    // Starts a fresh server with empty mailboxes; nullptr (and a test failure) when it does
    // not come up within 5 s.
    static std::unique_ptr<Dovecot> Start(const std::vector<MailUser>& users);
    // The same with TLS: STLS on the plain port, and POP3S (TLS from the first byte) on
    // pop3sPort (a free one when 0).
    static std::unique_ptr<Dovecot> StartWithTls(const std::vector<MailUser>& users,
                                                 const TestCertificates& tls, int pop3sPort = 0);
    ~Dovecot();  // SIGTERM and wait

    std::string server() const;  // "127.0.0.1:port"
    int port() const { return m_port; }
    std::string pop3sServer() const;  // "127.0.0.1:port" of POP3S
    const std::string& root() const { return m_dir.Path(); }
    std::string Maildir(const std::string& user) const;
    const std::vector<std::string>& users() const { return m_users; }

    // Puts a message into the user's mailbox as new mail. Messages are handed out by POP3 in
    // the order they were delivered.
    void Deliver(const std::string& user, std::string_view rawMessage);
    // The messages in the mailbox (new and seen), oldest first, as stored.
    std::vector<std::string> Messages(const std::string& user) const;
    int CountWaiting(const std::string& user) const { return int(Messages(user).size()); }
    // Empties the user's mailbox.
    void Clear(const std::string& user);

private:
    Dovecot() = default;
    static std::unique_ptr<Dovecot> Launch(const std::vector<MailUser>& users,
                                           const TestCertificates* tls, int pop3sPort);
    TempDirectory m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
    int m_pop3sPort = 0;
    int m_delivered = 0;
    std::vector<std::string> m_users;
};

// One Dovecot for every test of a test program: started before the first test, stopped after
// the last. Register it once at namespace scope:
//   auto* const dovecot = testservers::DovecotForAllTests::Add({{"alice", "secret1"}});
// and reach the server as dovecot->server() (nullptr when it did not start).
class DovecotForAllTests : public testing::Environment {
public:
    static DovecotForAllTests* Add(std::vector<MailUser> users);
    void SetUp() override { m_server = Dovecot::Start(m_users); }
    void TearDown() override { m_server.reset(); }
    Dovecot* server() const { return m_server.get(); }

private:
    explicit DovecotForAllTests(std::vector<MailUser> users) : m_users(std::move(users)) {}
    std::vector<MailUser> m_users;
    std::unique_ptr<Dovecot> m_server;
};

// One message as the SMTP server delivered it.
struct Delivery {
    std::string envelopeFrom;  // from the Return-Path the server added
    std::string envelopeTo;    // from the Delivered-To the server added
    std::string message;       // the message as the client sent it (LF line ends)
};

// OpenSMTPD accepting mail for user@localhost and delivering it into the mailboxes of a
// Dovecot (so it can be fetched back over POP3). It runs in a private mount namespace with
// its own spool and control socket, so several may run at once.
class Smtpd {
public:
    static std::unique_ptr<Smtpd> Start(Dovecot& mailboxes);
    ~Smtpd();  // SIGTERM and wait

    std::string server() const;  // "127.0.0.1:port"
    // Waits up to timeoutMs until the user's mailbox holds count messages; returns what is
    // there by then (a test compares the size).
    std::vector<Delivery> WaitForDelivery(const std::string& user, std::size_t count,
                                          int timeoutMs = 5000) const;

private:
    Smtpd(Dovecot& mailboxes) : m_mailboxes(mailboxes) {}
    Dovecot& m_mailboxes;
    TempDirectory m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

// A mail submission server (Python's aiosmtpd) that stores what it accepts. StartTls:
// STARTTLS before AUTH, AUTH before MAIL (as on port 587). Implicit: TLS from the first byte,
// AUTH before MAIL (as on port 465). Injection: a scripted peer that answers STARTTLS with a
// second, injected reply in the same packet and takes mail without AUTH.
class Submission {
public:
    enum class Mode { StartTls, Implicit, Injection };
    // port 0: a free one. mechanisms: the AUTH mechanisms offered (all it knows when empty:
    // CRAM-MD5, PLAIN, LOGIN).
    static std::unique_ptr<Submission> Start(const TestCertificates& tls, Mode mode,
                                             const std::vector<MailUser>& users, int port = 0,
                                             const std::vector<std::string>& mechanisms = {});
    ~Submission();  // SIGTERM and wait

    std::string server() const;  // "127.0.0.1:port"
    // Waits up to timeoutMs for count accepted mails; returns those there by then, oldest
    // first, each as "user: LOGIN", "from: ...", "to: ..." lines, a blank line, the message.
    std::vector<std::string> Received(std::size_t count, int timeoutMs = 5000) const;

private:
    Submission() = default;
    TempDirectory m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

// Gives the loopback interface one more address (in the test's own network namespace), so
// that a server reached through it is not on "this machine" for the program (192.0.2.1, a
// documentation address); returns address.
std::string AddLoopbackAddress(const std::string& address);

// A relay as a middlebox between client and server: it listens on address (see
// AddLoopbackAddress), passes one connection line by line to 127.0.0.1:targetPort, and drops
// the server's "STLS" capability line on the way.
class StlsStrippingRelay {
public:
    StlsStrippingRelay(const std::string& address, int targetPort);
    ~StlsStrippingRelay();
    std::string server() const;  // "address:port"
    // Ends the relay and returns the lines the client sent, without line ends.
    const std::vector<std::string>& ClientLines();

private:
    void Serve();
    std::atomic<bool> m_stop{false};
    std::string m_address;
    int m_targetPort;
    int m_listener = -1;
    int m_port = 0;
    std::vector<std::string> m_clientLines;
    std::thread m_thread;
};

}  // namespace testservers
