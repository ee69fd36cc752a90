// latency_bench [MAILS] [RUNS] [ROUND_TRIP_MS...]: receiving and sending over a link with a
// delay, as a user waits for them. Every connection goes through bench/delay_proxy.py, which
// delays each byte by half the round trip each way and counts the round trips.
//   Receive MAILS mails (kept on the server): the real program in its GTK window (from the
//   key press to Dovecot's logout line) beside Python's poplib and fetchmail.
//   Send one mail to 10 recipients to a server offering PIPELINING (latency/pipelining_smtp.py;
//   the OpenSMTPD here does not offer it): the program in its window (from はい to its record
//   in sendmail.log, written as the outcome shows) beside msmtp and Python's smtplib.
// Runs interleaved; prints seconds, round trips and the run-by-run ratios (min/median/max).
// Run it with bench/latency/run (as root, inside unshare --net).
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"
#include "japanese_mail.h"
#include "receive_in_window.h"
#include "test_servers.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kComposeTitle = "ミルネロ";
constexpr int kRecipients = 10;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A helper script of the benchmark run with Python (the delay proxy, the SMTP server), ready
// once it has printed its first line; what it prints afterwards is read without waiting.
class Helper {
public:
    explicit Helper(const std::vector<std::string>& arguments) {
        int out[2];
        if (pipe(out) != 0) return;
        std::vector<char*> argv{const_cast<char*>("python3")};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execvp("python3", argv.data());
            _exit(127);
        }
        close(out[1]);
        output_ = fdopen(out[0], "r");
        char line[256];
        if (pid_ > 0 && output_ && std::fgets(line, sizeof line, output_)) {
            fcntl(out[0], F_SETFL, O_NONBLOCK);
            ready_ = true;
        }
    }
    ~Helper() {
        testservers::StopServer(pid_);
        if (output_) std::fclose(output_);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    bool Ready() const { return ready_; }
    // The lines printed since the last call, waiting a moment for more.
    std::vector<std::string> TakeLines() {
        std::vector<std::string> lines;
        for (int idle = 0; idle < 20; ++idle) {
            char line[256];
            while (std::fgets(line, sizeof line, output_)) {
                lines.push_back(line);
                idle = 0;
            }
            clearerr(output_);
            std::this_thread::sleep_for(10ms);
        }
        return lines;
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    bool ready_ = false;
};

// The delay proxy in front of one server.
class Proxy {
public:
    Proxy(int targetPort, double oneWayMillis)
        : port_(testservers::FreePort()),
          helper_({std::string(BENCH_DIR) + "/delay_proxy.py", std::to_string(port_),
                   std::to_string(targetPort), std::to_string(oneWayMillis)}) {}
    bool Ready() const { return helper_.Ready(); }
    int Port() const { return port_; }
    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
    // Round trips of the connections that ended since the last call.
    int TakeRoundTrips() {
        int total = 0;
        for (const std::string& line : helper_.TakeLines()) {
            int n = 0;
            if (std::sscanf(line.c_str(), "round_trips=%d", &n) == 1) total += n;
        }
        return total;
    }

private:
    int port_;
    Helper helper_;
};

// Seconds a shell command takes, or 0 when it fails.
double Timed(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return 0;
    return SecondsSince(start);
}

std::string Recipients(const char* separator) {
    std::string list;
    for (int i = 1; i <= kRecipients; ++i) {
        if (i > 1) list += separator;
        list += "r" + std::to_string(i) + "@localhost";
    }
    return list;
}

double FetchmailSeconds(const std::string& folder, int port) {
    const std::string rc = folder + "/fetchmailrc";
    std::ofstream(rc) << "set no syslog\nset no bouncemail\npoll 127.0.0.1 service " << port
                      << " protocol pop3 auth password user alice password secret1 keep "
                         "fetchall no sslcertck sslproto '' mda \"cat >/dev/null\"\n";
    fs::permissions(rc, fs::perms::owner_read | fs::perms::owner_write);
    return Timed("fetchmail --fetchmailrc '" + rc + "' --pidfile '" + folder +
                 "/fetchmail.pid' --silent >/dev/null 2>&1 </dev/null");
}

double SmtplibSeconds(int port) {
    const std::string script =
        "import smtplib,time\n"
        "t=time.monotonic()\n"
        "s=smtplib.SMTP('127.0.0.1'," +
        std::to_string(port) +
        ")\n"
        "s.sendmail('me@localhost',['r%d@localhost'%i for i in range(1," +
        std::to_string(kRecipients + 1) +
        ")],b'Subject: bench\\r\\n\\r\\nbody\\r\\n')\n"
        "s.quit()\n"
        "print(time.monotonic()-t)\n";
    return bench::PythonSeconds(script);
}

double MsmtpSeconds(int port) {
    return Timed("printf 'Subject: bench\\r\\n\\r\\nbody\\r\\n' | msmtp --host=127.0.0.1 --port=" +
                 std::to_string(port) +
                 " --auth=off --tls=off --domain=localhost --from=me@localhost " + Recipients(" ") +
                 " >/dev/null 2>&1");
}

// One send in the compose window, from はい to the record in sendmail.log.
double SendInWindow(e2e::Desktop& desktop, const std::string& folder) {
    const std::string log = folder + "/sendmail.log";
    fs::remove(log);
    e2e::Process program = desktop.Start({folder + "/mirunero"}, "/");
    const auto window = desktop.WaitForWindow(kComposeTitle);
    if (!window || !desktop.Focus(*window)) return 0;
    std::this_thread::sleep_for(300ms);
    // The destination box has the focus and holds the last destination; replace it.
    desktop.Key("ctrl+a");
    desktop.Type(Recipients(","));
    desktop.Key("Tab");
    desktop.Type("bench");
    desktop.Key("Tab");
    desktop.Type("body");
    desktop.Key("alt+p");  // 送信(P)
    const auto question = desktop.WaitForWindow("送信の確認");
    if (!question || !desktop.Focus(*question)) return 0;
    const auto start = Clock::now();
    desktop.Key("alt+y");  // はい(Y)
    while (!fs::exists(log) && SecondsSince(start) < 120) std::this_thread::sleep_for(1ms);
    const double seconds = fs::exists(log) ? SecondsSince(start) : 0;
    std::this_thread::sleep_for(300ms);
    desktop.Key("Escape");
    desktop.Key("alt+y");  // the question before quitting, if any
    program.WaitExit(10s);
    return seconds;
}

struct Series {
    std::vector<double> seconds, roundTrips;
};

void Print(const char* what, const Series& s) {
    bench::PrintSpread((std::string(what) + " s").c_str(), s.seconds);
    bench::PrintSpread((std::string(what) + " round trips").c_str(), s.roundTrips);
}

std::vector<double> Ratios(const Series& program, const Series& anchor) {
    std::vector<double> r;
    for (std::size_t i = 0; i < program.seconds.size() && i < anchor.seconds.size(); ++i)
        r.push_back(program.seconds[i] / anchor.seconds[i]);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int mails = argc > 1 ? std::atoi(argv[1]) : 200;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<double> roundTripMillis;
    for (int i = 3; i < argc; ++i) roundTripMillis.push_back(std::atof(argv[i]));
    if (roundTripMillis.empty()) roundTripMillis = {0, 50};

    e2e::Desktop desktop;
    auto dovecot = testservers::Dovecot::Start({{"alice", "secret1"}});
    const int smtpPort = testservers::FreePort();
    Helper smtpd(
        {std::string(BENCH_DIR) + "/latency/pipelining_smtp.py", std::to_string(smtpPort)});
    if (!desktop.Ready() || !dovecot || !smtpd.Ready()) {
        std::fprintf(stderr, "no Xvfb, Dovecot or SMTP server\n");
        return 1;
    }
    for (int n = 1; n <= mails; ++n) dovecot->Deliver("alice", japanese_mail::Message(n));

    const std::string folder = dovecot->root() + "/program";
    fs::create_directories(folder);
    for (const char* file : {"mirunero", "mirunero-logview"})
        fs::copy_file(std::string(MIRUNERO_BIN_DIR) + "/" + file, folder + "/" + file,
                      fs::copy_options::overwrite_existing);

    for (const double rtt : roundTripMillis) {
        Proxy pop3(dovecot->port(), rtt / 2), smtp(smtpPort, rtt / 2);
        if (!pop3.Ready() || !smtp.Ready()) return 1;
        std::ofstream(folder + "/setup.ini")
            << "[setup]\r\npop3=" << pop3.Server()
            << "\r\nuser=alice\r\npass=secret1\r\nserver=" << smtp.Server()
            << "\r\nfrom=me@localhost\r\n";
        Series program, poplib, fetchmail, programSend, msmtp, smtplib;
        auto take = [](Series& s, double seconds, Proxy& proxy) {
            const int trips = proxy.TakeRoundTrips();
            if (seconds <= 0) return false;
            s.seconds.push_back(seconds);
            s.roundTrips.push_back(trips);
            return true;
        };
        for (int r = 0; r < runs; ++r) {
            pop3.TakeRoundTrips();
            take(poplib, bench::PoplibSeconds(pop3.Port()), pop3);
            take(fetchmail, FetchmailSeconds(folder, pop3.Port()), pop3);
            take(program, bench::ReceiveInWindow(desktop, folder, *dovecot).seconds, pop3);
            smtp.TakeRoundTrips();
            take(smtplib, SmtplibSeconds(smtp.Port()), smtp);
            take(msmtp, MsmtpSeconds(smtp.Port()), smtp);
            take(programSend, SendInWindow(desktop, folder), smtp);
            std::fprintf(stderr, "%.0f ms run %d done\n", rtt, r + 1);
        }
        std::printf("\n== round trip %.0f ms: receive %d mails, send to %d, %d runs ==\n", rtt,
                    mails, kRecipients, runs);
        Print("receive program", program);
        Print("receive poplib", poplib);
        Print("receive fetchmail", fetchmail);
        bench::PrintSpread("receive program / poplib time", Ratios(program, poplib));
        bench::PrintSpread("receive program / fetchmail time", Ratios(program, fetchmail));
        Print("send program", programSend);
        Print("send msmtp", msmtp);
        Print("send smtplib", smtplib);
        bench::PrintSpread("send program / msmtp time", Ratios(programSend, msmtp));
        bench::PrintSpread("send program / smtplib time", Ratios(programSend, smtplib));
        std::fflush(stdout);
    }
    return 0;
}
