// Start-up cost of a window program: the time from starting the process until its first
// top-level window is mapped, and the process's peak resident memory. Each program is started
// many times in a fresh folder on the X display in $DISPLAY; the median and the best run are
// printed, with the ratio of the program to the yardstick (a bare window). The yardstick is
// also measured showing one line of Japanese, for the share of the Japanese font.
//
// startup_bench PROGRAM YARDSTICK [RUNS [ARGUMENT]]: ARGUMENT is given to the program (the
// log viewer's log, for example).
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double mapMillis = -1;  // negative: no window within the time limit
    long peakKiB = 0;
};

double NowMillis() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Waits (at most timeoutMillis) for a window to be mapped on the root window.
bool WaitForMap(Display* display, double deadline) {
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) return true;
        }
        const double left = deadline - NowMillis();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left) + 1);
    }
}

Run StartOnce(Display* display, const std::string& program, const char* argument) {
    // A fresh folder each time, as a user's copy of the program would start.
    char folder[] = "/tmp/mirunero-bench-XXXXXX";
    if (!mkdtemp(folder)) return {};
    std::string copy =
        std::string(folder) + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy);
    const auto sibling = std::filesystem::path(program).parent_path() / "mirunero-logview";
    if (std::filesystem::exists(sibling) &&
        !std::filesystem::exists(std::string(folder) + "/mirunero-logview")) {
        std::filesystem::copy_file(sibling, std::string(folder) + "/mirunero-logview");
    }
    // With its settings made, send mode opens the compose window itself, not the first-run
    // message.
    std::ofstream(std::string(folder) + "/setup.ini")
        << "[setup]\r\nserver=127.0.0.1\r\nfrom=me@example.jp\r\n";

    XSync(display, True);  // forget maps of earlier runs
    Run run;
    char* argv[] = {copy.data(), const_cast<char*>(argument), nullptr};
    const double start = NowMillis();
    pid_t pid;
    if (posix_spawn(&pid, copy.c_str(), nullptr, nullptr, argv, environ) == 0) {
        if (WaitForMap(display, start + 10000)) run.mapMillis = NowMillis() - start;
        usleep(200 * 1000);  // let it settle, so its peak memory includes the first drawing
        kill(pid, SIGTERM);
        int status;
        rusage usage;
        wait4(pid, &status, 0, &usage);
        run.peakKiB = usage.ru_maxrss;
    }
    std::filesystem::remove_all(folder);
    return run;
}

struct Summary {
    double medianMillis, bestMillis, medianMiB;
    int failed;
};

Summary Measure(Display* display, const std::string& program, int runs,
                const char* argument = nullptr) {
    std::vector<double> times, memory;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        const Run run = StartOnce(display, program, argument);
        if (run.mapMillis < 0) {
            ++failed;
            continue;
        }
        times.push_back(run.mapMillis);
        memory.push_back(run.peakKiB / 1024.0);
    }
    if (times.empty()) return {0, 0, 0, failed};
    std::sort(times.begin(), times.end());
    std::sort(memory.begin(), memory.end());
    return {times[times.size() / 2], times.front(), memory[memory.size() / 2], failed};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM YARDSTICK [RUNS]  (needs DISPLAY)\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 20;
    const char* programArgument = argc > 4 ? argv[4] : nullptr;
    setenv("GDK_GL", "disable", 1);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display; run it under xvfb-run -a\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    Measure(display, argv[2], 3);  // warm the file cache for both
    Measure(display, argv[1], 3, programArgument);
    const Summary bare = Measure(display, argv[2], runs);
    const Summary bareText = Measure(display, argv[2], runs, "text");
    const Summary program = Measure(display, argv[1], runs, programArgument);
    std::printf("%-22s %10s %10s %12s %7s\n", "", "median ms", "best ms", "peak MiB", "failed");
    const auto row = [](const char* name, const Summary& s) {
        std::printf("%-22s %10.1f %10.1f %12.1f %7d\n", name, s.medianMillis, s.bestMillis,
                    s.medianMiB, s.failed);
    };
    row("bare window", bare);
    row("bare window, Japanese", bareText);
    row("program", program);
    const auto ratio = [&program](const char* yardstick, const Summary& s) {
        if (s.medianMillis <= 0 || s.medianMiB <= 0) return;
        std::printf("ratio to the %s: time %.2fx, memory %.2fx (target: at most 1.30x each)\n",
                    yardstick, program.medianMillis / s.medianMillis,
                    program.medianMiB / s.medianMiB);
    };
    ratio("bare window", bare);
    ratio("bare window with Japanese", bareText);
    XCloseDisplay(display);
    return program.failed || bare.failed || bareText.failed ? 1 : 0;
}
