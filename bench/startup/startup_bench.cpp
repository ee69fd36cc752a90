// Start-up cost of a window program: the time from starting the process until its first
// top-level window is mapped, and the process's peak resident memory. Each program is started
// many times in a fresh folder on the X display in $DISPLAY, taking turns with the yardstick
// (a bare window, also measured showing one line of Japanese, for the share of the Japanese
// font); min, median and max are printed, and those of the run-by-run ratio of the program to
// the yardstick.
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

// Min, median and max of a set of values.
struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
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

    // Warm the file cache for both, then take the three in turn, so that whatever else the
    // machine does falls on all of them alike.
    for (int i = 0; i < 3; ++i) {
        StartOnce(display, argv[2], nullptr);
        StartOnce(display, argv[1], programArgument);
    }
    struct Series {
        explicit Series(const char* n) : name(n) {}
        const char* name;
        std::vector<double> millis, mib, timeRatio, memoryRatio;
        int failed = 0;
    };
    Series bare("bare window"), bareText("bare window, Japanese"), program("program");
    for (int i = 0; i < runs; ++i) {
        const Run b = StartOnce(display, argv[2], nullptr);
        const Run t = StartOnce(display, argv[2], "text");
        const Run p = StartOnce(display, argv[1], programArgument);
        const std::pair<Series*, const Run*> taken[] = {
            {&bare, &b}, {&bareText, &t}, {&program, &p}};
        bool all = true;
        for (auto [series, run] : taken) {
            if (run->mapMillis < 0) {
                ++series->failed;
                all = false;
                continue;
            }
            series->millis.push_back(run->mapMillis);
            series->mib.push_back(run->peakKiB / 1024.0);
        }
        if (!all) continue;
        for (auto [series, run] : {std::pair{&bare, &b}, std::pair{&bareText, &t}}) {
            series->timeRatio.push_back(p.mapMillis / run->mapMillis);
            series->memoryRatio.push_back(static_cast<double>(p.peakKiB) / run->peakKiB);
        }
    }
    std::printf("%-22s %28s %28s %7s\n", "", "ms (min / median / max)",
                "peak MiB (min / median / max)", "failed");
    for (const Series* s : {&bare, &bareText, &program}) {
        const Spread ms = SpreadOf(s->millis), mib = SpreadOf(s->mib);
        std::printf("%-22s %8.1f / %8.1f / %8.1f %8.1f / %8.1f / %8.1f %7d\n", s->name, ms.min,
                    ms.median, ms.max, mib.min, mib.median, mib.max, s->failed);
    }
    for (const Series* s : {&bare, &bareText}) {
        const Spread time = SpreadOf(s->timeRatio), memory = SpreadOf(s->memoryRatio);
        std::printf(
            "program / %s, run by run: time %.2f / %.2f / %.2fx, memory %.2f / %.2f / "
            "%.2fx (min / median / max; target: median at most 1.30x each)\n",
            s->name, time.min, time.median, time.max, memory.min, memory.median, memory.max);
    }
    XCloseDisplay(display);
    return program.failed || bare.failed || bareText.failed ? 1 : 0;
}
