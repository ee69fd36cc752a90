// gtk_receive_bench [MAILS] [RUNS]: what a user waits for when receiving. The real program in
// its GTK window on a private Xvfb: press 受信 and stop the clock when Dovecot logs the
// logout. Beside it, interleaved in the same session on the same mailbox, Python's poplib
// fetching every mail in one session. Prints the rates, the ratio (min/median/max) and the
// program's peak resident memory over a run against its idle size, also for one 50 MB mail.
// Run it with bench/receive/run (as root, inside unshare --net).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"
#include "japanese_mail.h"
#include "test_servers.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kReceiveTitle = "ミルネロ　受信ﾓｰﾄﾞ";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t Logouts(const testservers::Dovecot& dovecot) {
    const std::string log = ReadAll(dovecot.root() + "/dovecot.log");
    std::size_t count = 0;
    for (std::size_t at = log.find("Logged out"); at != std::string::npos;
         at = log.find("Logged out", at + 1))
        ++count;
    return count;
}

// VmRSS or VmHWM of a process, in KiB.
long MemoryKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size() + 1));
    }
    return 0;
}

// Seconds poplib needs to fetch every mail in one session (its own clock, without start-up).
double PoplibSeconds(const std::string& port) {
    const std::string script =
        "import poplib,time\n"
        "t=time.monotonic()\n"
        "p=poplib.POP3('127.0.0.1'," +
        port +
        ")\n"
        "p.user('alice');p.pass_('secret1')\n"
        "n=p.stat()[0]\n"
        "for i in range(1,n+1): p.retr(i)\n"
        "p.quit()\n"
        "print(time.monotonic()-t)\n";
    FILE* python = popen(("python3 -c \"" + script + "\"").c_str(), "r");
    double seconds = 0;
    if (python && std::fscanf(python, "%lf", &seconds) != 1) seconds = 0;
    if (python) pclose(python);
    return seconds;
}

struct ProgramRun {
    double seconds = 0;
    long idleKiB = 0;
    long peakKiB = 0;
};

// One receive in the real window, from the key press to Dovecot's logout line.
ProgramRun ReceiveInWindow(e2e::Desktop& desktop, const std::string& folder,
                           const testservers::Dovecot& dovecot) {
    fs::remove(folder + "/popmail.log");
    ProgramRun run;
    e2e::Process held = desktop.HoldShift(3s);
    std::this_thread::sleep_for(300ms);
    e2e::Process program = desktop.Start({folder + "/mirunero"}, "/");
    const auto window = desktop.WaitForWindow(kReceiveTitle);
    held.WaitExit(10s);
    if (!window || !desktop.Focus(*window)) return run;
    std::this_thread::sleep_for(300ms);
    run.idleKiB = MemoryKiB(program.Pid(), "VmRSS:");
    const std::size_t before = Logouts(dovecot);
    const auto start = Clock::now();
    desktop.Key("Return");  // the focus starts on 受信
    while (Logouts(dovecot) == before && Clock::now() - start < 600s)
        std::this_thread::sleep_for(1ms);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKiB = MemoryKiB(program.Pid(), "VmHWM:");
    desktop.Key("Escape");
    program.WaitExit(10s);
    return run;
}

void PrintSpread(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%s: min %.2f  median %.2f  max %.2f\n", what, values.front(),
                values[values.size() / 2], values.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int mails = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string bin = argc > 3 ? argv[3] : MIRUNERO_BIN_DIR;

    e2e::Desktop desktop;
    auto dovecot = testservers::Dovecot::Start({{"alice", "secret1"}});
    if (!desktop.Ready() || !dovecot) {
        std::fprintf(stderr, "no Xvfb or no Dovecot\n");
        return 1;
    }
    for (int n = 1; n <= mails; ++n) dovecot->Deliver("alice", japanese_mail::Message(n));

    // The program in a folder of its own, its settings made, the mails kept on the server.
    const std::string folder = dovecot->root() + "/program";
    fs::create_directories(folder);
    for (const char* file : {"mirunero", "mirunero-logview"})
        fs::copy_file(bin + "/" + file, folder + "/" + file, fs::copy_options::overwrite_existing);
    std::ofstream(folder + "/setup.ini")
        << "[setup]\r\npop3=" << dovecot->server() << "\r\nuser=alice\r\npass=secret1\r\n";

    const std::string port = std::to_string(dovecot->port());
    std::vector<double> ratios, programRates, poplibRates, peaks;
    for (int r = 0; r < runs; ++r) {
        const double poplib = PoplibSeconds(port);
        const ProgramRun program = ReceiveInWindow(desktop, folder, *dovecot);
        if (poplib <= 0 || program.seconds <= 0) continue;
        poplibRates.push_back(mails / poplib);
        programRates.push_back(mails / program.seconds);
        ratios.push_back(poplib / program.seconds);
        peaks.push_back(double(program.peakKiB) / double(program.idleKiB));
        std::printf(
            "run %d: poplib %.0f mails/s, program %.0f mails/s, peak %ld KiB / idle %ld KiB\n",
            r + 1, mails / poplib, mails / program.seconds, program.peakKiB, program.idleKiB);
        std::fflush(stdout);
    }
    if (ratios.empty()) return 1;
    std::printf("%d mails, %zu runs\n", mails, ratios.size());
    PrintSpread("poplib mails/s", poplibRates);
    PrintSpread("program mails/s", programRates);
    PrintSpread("program rate / poplib rate", ratios);
    PrintSpread("program peak RSS / idle RSS", peaks);

    // One 50 MB mail: peak memory over its decode and record against the idle size.
    dovecot->Clear("alice");
    std::string big = japanese_mail::Message(1);
    const std::string line = japanese_mail::ToJis(japanese_mail::Body(1)) + "\r\n";
    while (big.size() < 50u * 1000 * 1000) big += line;
    dovecot->Deliver("alice", big);
    const ProgramRun large = ReceiveInWindow(desktop, folder, *dovecot);
    std::printf(
        "one %.1f MB mail: %.2f s, peak %ld KiB, idle %ld KiB, peak - idle = %.2f x the mail\n",
        big.size() / 1e6, large.seconds, large.peakKiB, large.idleKiB,
        (large.peakKiB - large.idleKiB) * 1024.0 / double(big.size()));
    return 0;
}
