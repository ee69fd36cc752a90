/*
 * Helpers for tests that need TLS: a throwaway CA and server certificate made with the openssl
 * command line, a scoped override of SSL_CERT_FILE, and a Python submission server run in a child
 * process. TestCertificates fills its own temporary directory, and Submission::Start hands that
 * certificate and key to the server script. Start then waits for the script to create a "ready"
 * file. Received polls the numbered mail files the server writes, and the destructor stops the
 * child through StopServer.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "test_servers.h"

namespace testservers {
namespace fs = std::filesystem;

namespace {

// Output is thrown away; true only when the shell reports a zero status.
bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TestCertificates::TestCertificates(const std::string& names) {
    const std::string d = m_dir.Path();
    // A P-256 key, left unencrypted by -nodes so the server can load it without a passphrase.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // names is copied verbatim as the subjectAltName value, so it must already be in openssl's
    // syntax; serverAuth lets a client accept the certificate for a server.
    std::ofstream(d + "/ext.cnf") << "subjectAltName=" << names
                                  << "\nextendedKeyUsage=serverAuth\n";
    // A name of its own for each CA: a trust store that still holds an earlier test CA under
    // the same name (Wine's registry copy) would build the chain with that one.
    const std::string caName = "Test CA " + std::filesystem::path(d).filename().string();
    // The steps are chained with && so a later one never runs on missing input: a self-signed CA
    // allowed to sign, then a key and request, then the request signed by that CA with ext.cnf
    // applied.
    const bool made = Run("openssl req -x509" + ec + " -keyout " + d + "/ca.key -out " + ca() +
                          " -days 2 -subj '/CN=" + caName +
                          "' -addext basicConstraints=critical,CA:TRUE"
                          " -addext keyUsage=critical,keyCertSign") &&
                      Run("openssl req" + ec + " -keyout " + key() + " -out " + d +
                          "/server.csr -subj /CN=test-server") &&
                      Run("openssl x509 -req -in " + d + "/server.csr -CA " + ca() + " -CAkey " +
                          d + "/ca.key -CAcreateserial -out " + certificate() +
                          " -days 2 -extfile " + d + "/ext.cnf");
    // A non-fatal failure: the object is still built, and its paths may name files that do not
    // exist.
    if (!made) ADD_FAILURE() << "openssl could not make the test certificates in " << d;
}

TrustOnly::TrustOnly(const std::string& caFile) {
    // m_old stays empty only when the variable was unset, so the destructor can tell unset from an
    // empty value.
    if (const char* old = std::getenv("SSL_CERT_FILE")) m_old = old;
    setenv("SSL_CERT_FILE", caFile.c_str(), 1);
}

TrustOnly::~TrustOnly() {
    if (m_old)
        setenv("SSL_CERT_FILE", m_old->c_str(), 1);
    else
        unsetenv("SSL_CERT_FILE");
}

std::unique_ptr<Submission> Submission::Start(const TestCertificates& tls, Mode mode,
                                              const std::vector<MailUser>& users, int port,
                                              const std::vector<std::string>& mechanisms) {
    std::unique_ptr<Submission> server(new Submission());
    const std::string& d = server->m_dir.Path();
    std::ofstream passwords(d + "/users");
    for (const MailUser& user : users) passwords << user.name << ":" << user.password << "\n";
    passwords.close();
    // Port 0 means a free port is picked.
    server->m_port = port != 0 ? port : FreePort();
    // Any mode other than StartTls or Implicit is passed as "inject".
    const char* modeWord = mode == Mode::StartTls   ? "starttls"
                           : mode == Mode::Implicit ? "implicit"
                                                    : "inject";
    std::vector<std::string> args = {"/usr/bin/python3",
                                     MIRUNERO_TEST_SERVERS_DIR "/submission.py",
                                     std::to_string(server->m_port),
                                     tls.certificate(),
                                     tls.key(),
                                     d,
                                     modeWord};
    args.insert(args.end(), mechanisms.begin(), mechanisms.end());
    server->m_pid = fork();
    // In the child, argv points into the child's copy of args, which lives until execv replaces
    // the process; _exit(127) on a failed execv skips the parent's destructors and exit handlers.
    if (server->m_pid == 0) {
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        freopen((d + "/server.log").c_str(), "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Polls every 10 ms and gives up after about 10 s; returning nullptr destroys server, whose
    // destructor stops the child.
    for (int waited = 0; !fs::exists(d + "/ready"); waited += 10) {
        if (waited > 10000) {
            ADD_FAILURE() << "the submission server did not start; see " << d << "/server.log";
            return nullptr;
        }
        usleep(10000);
    }
    return server;
}

Submission::~Submission() {
    StopServer(m_pid);
}

std::string Submission::server() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

// Each pass rescans from mail.1 and stops at the first missing number. It returns once count mails
// exist or the timeout is reached, so it may return fewer or more than count; a timeout of 0 means
// a single scan.
std::vector<std::string> Submission::Received(std::size_t count, int timeoutMs) const {
    std::vector<std::string> mails;
    for (int waited = 0;; waited += 10) {
        mails.clear();
        for (std::size_t n = 1; fs::exists(m_dir.Path() + "/mail." + std::to_string(n)); ++n)
            mails.push_back(ReadFileBytes(m_dir.Path() + "/mail." + std::to_string(n)));
        if (mails.size() >= count || waited >= timeoutMs) return mails;
        usleep(10000);
    }
}

}  // namespace testservers
