/*
 * Times one receive as a user sees it, and gives the receive benchmarks their shared helpers.
 * ReceiveInWindow starts the program while Shift is held, waits for the window with the receive
 * title and focuses it. It then presses Return and polls Dovecot's log until a new logout line
 * appears, reading the process's memory before the press and after the logout. PoplibSeconds times
 * the same mailbox fetch in Python for comparison, and PrintSpread summarises the collected times.
 */
#include "receive_in_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace bench {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kReceiveTitle = "ミルネロ　受信ﾓｰﾄﾞ";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts every occurrence of the logout text, searching again from one byte past each hit; the
// whole log is reread on each call, and a rise in the count marks the end of a session.
std::size_t Logouts(const testservers::Dovecot& dovecot) {
    const std::string log = ReadAll(dovecot.root() + "/dovecot.log");
    std::size_t count = 0;
    for (std::size_t at = log.find("Logged out"); at != std::string::npos;
         at = log.find("Logged out", at + 1))
        ++count;
    return count;
}

}  // namespace

// VmRSS or VmHWM of a process, in KiB.
long MemoryKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The prefix test matches the field name at the start of the line; stol skips the spaces
        // after the colon and stops at " kB", so "VmRSS:   1234 kB" gives 1234. A missing field or
        // process gives 0.
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size() + 1));
    }
    return 0;
}

double PythonSeconds(const std::string& script) {
    // The script is wrapped in double quotes on the shell line, so it may hold only single quotes.
    FILE* python = popen(("python3 -c \"" + script + "\"").c_str(), "r");
    double seconds = 0;
    // A failed popen or output that is not a number both leave 0.
    if (python && std::fscanf(python, "%lf", &seconds) != 1) seconds = 0;
    if (python) pclose(python);
    return seconds;
}

// Seconds poplib needs to fetch every mail in one session (its own clock, without start-up).
double PoplibSeconds(int port) {
    const std::string script =
        "import poplib,time\n"
        "t=time.monotonic()\n"
        "p=poplib.POP3('127.0.0.1'," +
        std::to_string(port) +
        ")\n"
        "p.user('alice');p.pass_('secret1')\n"
        "n=p.stat()[0]\n"
        "for i in range(1,n+1): p.retr(i)\n"
        "p.quit()\n"
        "print(time.monotonic()-t)\n";
    return PythonSeconds(script);
}

// One receive in the real window, from the key press to Dovecot's logout line.
ProgramRun ReceiveInWindow(e2e::Desktop& desktop, const std::string& folder,
                           const testservers::Dovecot& dovecot) {
    std::filesystem::remove(folder + "/popmail.log");
    ProgramRun run;
    // Shift is pressed before the program starts; the 300 ms pause lets the hold take effect
    // first.
    e2e::Process held = desktop.HoldShift(3s);
    std::this_thread::sleep_for(300ms);
    e2e::Process program = desktop.Start({folder + "/mirunero"}, "/");
    const auto window = desktop.WaitForWindow(kReceiveTitle);
    held.WaitExit(10s);
    // Returns with seconds 0, which is how callers see that the window never came up.
    if (!window || !desktop.Focus(*window)) return run;
    std::this_thread::sleep_for(300ms);
    run.idleKiB = MemoryKiB(program.Pid(), "VmRSS:");
    // The baseline is taken before the key press, so logouts from earlier runs are not counted.
    const std::size_t before = Logouts(dovecot);
    const auto start = Clock::now();
    desktop.Key("Return");  // the focus starts on 受信
    // Polls every millisecond; after 600 s it gives up and the run records about 600 seconds.
    while (Logouts(dovecot) == before && Clock::now() - start < 600s)
        std::this_thread::sleep_for(1ms);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // VmHWM is the peak over the process's life, so it must be read before Escape ends the
    // program.
    run.peakKiB = MemoryKiB(program.Pid(), "VmHWM:");
    desktop.Key("Escape");
    program.WaitExit(10s);
    return run;
}

void PrintSpread(const char* what, std::vector<double> values) {
    if (values.empty()) {
        std::printf("%s: no runs\n", what);
        return;
    }
    // The median is the upper middle value for an even count: with four values it is the third.
    std::sort(values.begin(), values.end());
    std::printf("%s: min %.2f  median %.2f  max %.2f\n", what, values.front(),
                values[values.size() / 2], values.back());
}

}  // namespace bench
