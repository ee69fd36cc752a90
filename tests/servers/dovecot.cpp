/*
 * Starts a private Dovecot POP3 server for one test and gives direct access to its mailboxes.
 * Launch lays out a temporary folder: run and state, a passwd-file of plaintext passwords, and a
 * Maildir with new, cur and tmp for each user. It then writes the configuration, forks Dovecot in
 * the foreground and waits for its +OK greeting. Deliver, Messages and Clear work on the Maildir
 * files directly, beside the running server, and the destructor ends the process.
 */
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "test_servers.h"

namespace testservers {
namespace fs = std::filesystem;

namespace {

void WriteText(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

void ChownToMail(const std::string& path) {
    // Does nothing when the system has no mail account. The Maildirs belong to that account
    // because the configuration sets mail_uid and mail_gid to mail.
    if (passwd* mail = getpwnam("mail")) chown(path.c_str(), mail->pw_uid, mail->pw_gid);
}

std::string TlsConfig(const TestCertificates* tls) {
    // Without certificates, TLS is switched off entirely, and the pop3sPort value is written into
    // the configuration unchanged.
    if (tls == nullptr) return "ssl = no\n";
    return "ssl = yes\nssl_cert = <" + tls->certificate() + "\nssl_key = <" + tls->key() + "\n";
}

// The passdb reads the users file that Launch writes. The userdb gives each user the home
// d/mail/user, so mail_location ~/Maildir resolves to the same path that Maildir() returns.
std::string Config(const std::string& d, int port, const TestCertificates* tls, int pop3sPort) {
    return "protocols = pop3\n"
           "listen = 127.0.0.1\n"
           "base_dir = " +
           d +
           "/run\n"
           "state_dir = " +
           d +
           "/state\n"
           "log_path = " +
           d + "/dovecot.log\n" + TlsConfig(tls) +
           "disable_plaintext_auth = no\n"
           "auth_mechanisms = plain login apop\n"
           "auth_failure_delay = 0\n"
           "first_valid_uid = 8\n"
           "mail_uid = mail\n"
           "mail_gid = mail\n"
           "passdb {\n  driver = passwd-file\n"
           "  args = scheme=PLAIN username_format=%u " +
           d +
           "/users\n}\n"
           "userdb {\n  driver = static\n  args = home=" +
           d +
           "/mail/%u\n}\n"
           "mail_location = maildir:~/Maildir\n"
           "service pop3-login {\n  inet_listener pop3 {\n    port = " +
           std::to_string(port) +
           "\n  }\n  inet_listener pop3s {\n    port = " + std::to_string(pop3sPort) +
           "\n    ssl = yes\n  }\n}\n"
           // No growing delay after failed logins: tests fail logins on purpose.
           "service anvil {\n  unix_listener anvil-auth-penalty {\n"
           "    path = anvil-auth-penalty-disabled\n  }\n}\n";
}

}  // namespace

DovecotForAllTests* DovecotForAllTests::Add(std::vector<MailUser> users) {
    auto* environment = new DovecotForAllTests(std::move(users));
    testing::AddGlobalTestEnvironment(environment);  // owned by GoogleTest from here
    return environment;
}

std::unique_ptr<Dovecot> Dovecot::Start(const std::vector<MailUser>& users) {
    return Launch(users, nullptr, 0);
}

std::unique_ptr<Dovecot> Dovecot::StartWithTls(const std::vector<MailUser>& users,
                                               const TestCertificates& tls, int pop3sPort) {
    return Launch(users, &tls, pop3sPort);
}

std::unique_ptr<Dovecot> Dovecot::Launch(const std::vector<MailUser>& users,
                                         const TestCertificates* tls, int pop3sPort) {
    std::unique_ptr<Dovecot> server(new Dovecot());
    const std::string& d = server->m_dir.Path();
    for (const char* sub : {"/run", "/state", "/mail"}) fs::create_directories(d + sub);
    std::string passwords;
    for (const MailUser& user : users) {
        // One passwd-file line per user: alice with secret gives "alice:{PLAIN}secret".
        passwords += user.name + ":{PLAIN}" + user.password + "\n";
        server->m_users.push_back(user.name);
        std::string maildir = server->Maildir(user.name);
        for (const char* sub : {"/new", "/cur", "/tmp"}) fs::create_directories(maildir + sub);
        for (const std::string& path : {d + "/mail/" + user.name, maildir, maildir + "/new",
                                        maildir + "/cur", maildir + "/tmp"})
            ChownToMail(path);
    }
    ChownToMail(d + "/mail");
    WriteText(d + "/users", passwords);
    server->m_port = FreePort();
    // Nothing listens on either port before Dovecot starts, so FreePort may name one twice.
    while (tls != nullptr && pop3sPort == 0) {
        const int port = FreePort();
        if (port != server->m_port) pop3sPort = port;
    }
    server->m_pop3sPort = pop3sPort;
    WriteText(d + "/dovecot.conf", Config(d, server->m_port, tls, pop3sPort));

    server->m_pid = fork();
    // In the child, execlp replaces the process with dovecot -F, which stays in the foreground, so
    // m_pid is the server itself and StopServer reaches it. Exit status 127 reports a failed exec.
    if (server->m_pid == 0) {
        std::string conf = d + "/dovecot.conf";
        execlp("dovecot", "dovecot", "-F", "-c", conf.c_str(), nullptr);
        _exit(127);
    }
    if (!WaitUntilGreeting(server->m_port, "+OK", 5000)) {
        ADD_FAILURE() << "Dovecot did not start; see " << d << "/dovecot.log";
        // Returning nullptr destroys server, whose destructor sends SIGTERM to the forked child
        // and waits for it.
        return nullptr;
    }
    return server;
}

Dovecot::~Dovecot() {
    StopServer(m_pid);
}

std::string Dovecot::server() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

std::string Dovecot::pop3sServer() const {
    return "127.0.0.1:" + std::to_string(m_pop3sPort);
}

std::string Dovecot::Maildir(const std::string& user) const {
    return m_dir.Path() + "/mail/" + user + "/Maildir";
}

void Dovecot::Deliver(const std::string& user, std::string_view rawMessage) {
    // Names that sort in the order of delivery, written in tmp and moved into new whole.
    char name[64];
    // With m_delivered 0 the name is "1000000000.M000000P<pid>.test", and the next is
    // "1000000001.M000001P<pid>.test". The fixed-width counter at the front makes name order equal
    // delivery order.
    std::snprintf(name, sizeof name, "%010d.M%06dP%d.test", 1000000000 + m_delivered, m_delivered,
                  static_cast<int>(getpid()));
    ++m_delivered;
    std::string maildir = Maildir(user);
    std::string temporary = maildir + "/tmp/" + name;
    WriteText(temporary, rawMessage);
    // The owner is changed while the file is still in tmp, so it already belongs to mail when it
    // appears in new.
    ChownToMail(temporary);
    fs::rename(temporary, maildir + "/new/" + name);
}

std::vector<std::string> Dovecot::Messages(const std::string& user) const {
    std::vector<std::string> paths;
    for (const char* sub : {"/new", "/cur"})
        for (const auto& entry : fs::directory_iterator(Maildir(user) + sub))
            paths.push_back(entry.path().string());
    // Sorting by file name alone merges new and cur into one list, oldest first for names made by
    // Deliver.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return fs::path(a).filename() < fs::path(b).filename();
    });
    std::vector<std::string> messages;
    for (const std::string& path : paths) messages.push_back(ReadFileBytes(path));
    return messages;
}

void Dovecot::Clear(const std::string& user) {
    // Only new and cur are emptied; tmp and the folders stay, so the mailbox can take new
    // deliveries at once.
    for (const char* sub : {"/new", "/cur"})
        for (const auto& entry : fs::directory_iterator(Maildir(user) + sub))
            fs::remove(entry.path());
}

}  // namespace testservers
