/*
 * Send and Fetch either call the mail library in this process or, when MIRUNERO_MAIL_CALL names a
 * program, pass the same arguments to it through RunUnderWine and parse its three printed lines
 * into an Outcome. RunUnderWine runs one call at a time under a lock file beside the Wine prefix.
 * It runs the program in a private mount namespace where SSL_CERT_FILE is bound over the system CA
 * bundle, and it kills the Wine server after each call. Fetch reuses one array for messages
 * 1..last, so the library keeps one session across them, and frees it once at the end.
 */
#include "mail_client.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "mail/mail.h"

namespace mailclient {
namespace {

// Monotonic clock, so a change of the wall clock during a call cannot distort the measured
// seconds.
double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// An unset variable and an empty one both select the in-process path.
const char* MailCall() {
    const char* exe = std::getenv("MIRUNERO_MAIL_CALL");
    return exe != nullptr && *exe != '\0' ? exe : nullptr;
}

Outcome RunUnderWine(std::vector<std::string> args) {
    // Wine takes the system's CA bundle into its registry once per Wine session, for all of
    // its programs: so these calls have a prefix of their own, run one at a time, and end
    // their session after each call.
    const std::string prefix =
        std::filesystem::path(MailCall()).parent_path().string() + "/../../wine-prefix-tls";
    // The exclusive flock is held until close(lock) after the child has exited, so processes
    // sharing this prefix never run Wine calls at the same time.
    const int lock = open((prefix + ".calls.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    flock(lock, LOCK_EX);
    const char* trust = std::getenv("SSL_CERT_FILE");
    // The shell receives the CA file as $0 and the run script, program and arguments as "$@". It
    // binds the file over the bundle, exits 1 if mount fails, runs the call, then stops wineserver
    // and exits with the call's own status. Without SSL_CERT_FILE the bundle is bound onto itself.
    std::vector<std::string> command = {
        "/usr/bin/unshare",
        "--mount",
        "/bin/sh",
        "-c",
        "mount --bind \"$0\" /etc/ssl/certs/ca-certificates.crt || exit 1\n"
        "\"$@\"; status=$?; wineserver -k; exit $status",
        trust != nullptr ? trust : "/etc/ssl/certs/ca-certificates.crt",
        WINE_RUN_SCRIPT,
        MailCall()};
    command.insert(command.end(), args.begin(), args.end());
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {0, "no pipe"};
    const pid_t pid = fork();
    // Child: stdout goes into the pipe, and both original ends are closed. execv needs the
    // absolute path in argv[0], and 127 signals that exec itself failed.
    if (pid == 0) {
        setenv("WINEPREFIX", prefix.c_str(), 1);
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (std::string& arg : command) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its write end, or read would never see end of file.
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    // Everything is read before waitpid, so a child filling the pipe is never left blocked.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    close(lock);
    // "result\nerror\nseconds\n", the error in the program's Shift-JIS, with Wine's CR LF.
    std::vector<std::string> lines;
    // Splits on LF and drops a trailing CR. For example, "1\r\nerr\r\n0.512\r\n" gives "1", "err"
    // and "0.512". Text after the last LF is ignored.
    for (std::size_t begin = 0, end; (end = output.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
        lines.push_back(output.substr(begin, end - begin));
        if (lines.back().ends_with('\r')) lines.back().pop_back();
    }
    // Usage text, a crash or extra Wine output all yield a line count other than three, and so
    // result 0 with the raw output.
    if (lines.size() != 3) return {0, "mail_call failed: " + output};
    Outcome outcome{std::atoi(lines[0].c_str()), lines[1], std::atof(lines[2].c_str())};
    return outcome;
}

}  // namespace

Outcome Send(const std::string& server, const std::string& user, const std::string& password) {
    if (MailCall() != nullptr) return RunUnderWine({"send", server, user, password});
    char error[MailSendErrorBytes] = "";
    Outcome outcome;
    outcome.result = BSendMailAuth(server.c_str(), user.c_str(), password.c_str(), kTo, kFrom,
                                   kSubject, kBody, "", error);
    outcome.error = error;
    return outcome;
}

// With last below 1 the loop makes no call, and the outcome keeps result 0 and an empty error.
Outcome Fetch(const std::string& server, const std::string& user, const std::string& password,
              const std::string& folder, int last) {
    // Wine reaches the Linux folder through its drive Z:.
    if (MailCall() != nullptr)
        return RunUnderWine({"fetch", server, user, password, "Z:" + folder, std::to_string(last)});
    char error[MailErrorBytes] = "";
    MailArray array{};
    Outcome outcome;
    const double start = Now();
    // Stops after the first call that fails. Later numbers are not asked for, and the failing
    // call's error is the one reported.
    for (int n = 1; n <= last && (n == 1 || outcome.result > 0); ++n) {
        const std::string command = "SAVE " + std::to_string(n);
        outcome.result = BPOP3(server.c_str(), user.c_str(), password.c_str(), command.c_str(),
                               folder.c_str(), &array, error);
    }
    // Only the BPOP3 calls are timed; releasing the array below is not.
    outcome.seconds = Now() - start;
    outcome.error = error;
    // Releasing the array ends the session the calls kept open, as pop3_test shows.
    BFreeArray(&array);
    return outcome;
}

}  // namespace mailclient
