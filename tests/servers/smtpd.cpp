/*
 * Runs OpenSMTPD for a test so that mail to user@localhost lands in a Dovecot's Maildirs. Start
 * writes a configuration naming each of the Dovecot's users and forks a child. The child gives
 * itself a private spool and /run in its own mount namespace, then starts the server in the
 * foreground. Start waits for the 220 greeting. WaitForDelivery reads mail back through the
 * Dovecot's mailboxes and strips the trace headers the server added.
 */
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "test_servers.h"

namespace testservers {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSpool = "/var/spool/smtpd";

std::string Config(const Dovecot& mailboxes, int port) {
    // Users {alice, bob} give: table vusers { "alice@localhost" = "mail", "bob@localhost" = "mail"
    // }.
    std::string users;
    for (const std::string& user : mailboxes.users())
        users += (users.empty() ? "\"" : ", \"") + user + "@localhost\" = \"mail\"";
    // The maildir path follows Dovecot::Maildir's layout under root(), with the recipient's user
    // part lowercased.
    return "table vusers { " + users + " }\n" + "listen on 127.0.0.1 port " + std::to_string(port) +
           " hostname mailtest.localdomain\n"
           "action \"to_maildir\" maildir \"" +
           mailboxes.root() +
           "/mail/%{rcpt.user:lowercase}/Maildir\" virtual <vusers>\n"
           "match from any for domain \"localhost\" action \"to_maildir\"\n";
}

// In the child: a private view of the spool and of /run (the control socket), so that this
// server shares nothing with another one running at the same time.
void RunIsolated(const std::string& dir) {
    // The recursive private mount keeps the bind and tmpfs mounts from reaching the parent. A
    // failed step exits with 126, a failed exec with 127.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount((dir + "/spool").c_str(), kSpool, nullptr, MS_BIND, nullptr) != 0 ||
        mount("tmpfs", "/run", "tmpfs", 0, nullptr) != 0)
        _exit(126);
    // The server's stdout and stderr go to smtpd.log, which Start prints when the greeting never
    // comes.
    int log = open((dir + "/smtpd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 1);
    dup2(log, 2);
    std::string conf = dir + "/smtpd.conf";
    execlp("smtpd", "smtpd", "-d", "-f", conf.c_str(), nullptr);
    _exit(127);
}

// The message as the client sent it: the trace headers the server put on top removed.
Delivery ParseDelivery(std::string_view stored) {
    Delivery delivery;
    for (;;) {
        std::size_t end = stored.find('\n');
        if (end == std::string_view::npos) break;
        std::string_view line = stored.substr(0, end);
        // value takes the rest of the line after name and drops one pair of angle brackets, so
        // "Return-Path: <me@localhost>" gives "me@localhost".
        auto value = [&](std::string_view name) {
            std::string text(line.substr(name.size()));
            if (text.size() >= 2 && text.front() == '<' && text.back() == '>')
                text = text.substr(1, text.size() - 2);
            return text;
        };
        // Received lines and their continuation lines, which start with a tab or a space, are
        // skipped. The first other line ends the scan, and the message starts there.
        if (line.starts_with("Return-Path: "))
            delivery.envelopeFrom = value("Return-Path: ");
        else if (line.starts_with("Delivered-To: "))
            delivery.envelopeTo = value("Delivered-To: ");
        else if (!line.starts_with("Received: ") && !line.starts_with("\t") &&
                 !line.starts_with(" "))
            break;
        stored.remove_prefix(end + 1);
    }
    delivery.message = std::string(stored);
    return delivery;
}

}  // namespace

std::unique_ptr<Smtpd> Smtpd::Start(Dovecot& mailboxes) {
    std::unique_ptr<Smtpd> server(new Smtpd(mailboxes));
    const std::string& dir = server->m_dir.Path();
    fs::create_directories(kSpool);  // the mount point
    fs::create_directories(dir + "/spool");
    chmod((dir + "/spool").c_str(), 0711);  // the server insists on it
    server->m_port = FreePort();
    std::ofstream(dir + "/smtpd.conf") << Config(mailboxes, server->m_port);
    server->m_pid = fork();
    // The child never returns from RunIsolated: it either becomes smtpd or exits.
    if (server->m_pid == 0) RunIsolated(dir);
    if (!WaitUntilGreeting(server->m_port, "220", 5000)) {
        ADD_FAILURE() << "OpenSMTPD did not start: " << ReadFileBytes(dir + "/smtpd.log");
        // Returning nullptr destroys server, so its destructor ends the forked child.
        return nullptr;
    }
    return server;
}

Smtpd::~Smtpd() {
    StopServer(m_pid);
}

std::string Smtpd::server() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

std::vector<Delivery> Smtpd::WaitForDelivery(const std::string& user, std::size_t count,
                                             int timeoutMs) const {
    std::vector<std::string> stored = m_mailboxes.Messages(user);
    // Reads the Maildir again every 20 ms until it holds count messages or the sleeps add up to
    // timeoutMs. The result may hold fewer or more than count.
    for (int waited = 0; stored.size() < count && waited < timeoutMs; waited += 20) {
        usleep(20000);
        stored = m_mailboxes.Messages(user);
    }
    std::vector<Delivery> deliveries;
    for (const std::string& message : stored) deliveries.push_back(ParseDelivery(message));
    return deliveries;
}

}  // namespace testservers
