// Start-up cost of a window program: the time from starting the process until its first
// top-level window is mapped, until the first frame painted in it that already shows what the
// window finally shows (watched through X DAMAGE: every frame is read back and compared with
// the last one, once the window has been still for a while; a blinking caret is allowed for),
// and the process's peak resident memory. Each program is started
// many times in a fresh folder on the X display in $DISPLAY, taking turns with the yardstick
// (a bare window, also measured showing one line of Japanese, for the share of the Japanese
// font); min, median and max are printed, and those of the run-by-run ratio of the program to
// the yardstick.
//
// startup_bench PROGRAM YARDSTICK [RUNS [ARGUMENT]]: ARGUMENT is given to the program (the
// log viewer's log, for example).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
    double mapMillis = -1;    // negative: no window within the time limit
    double paintMillis = -1;  // negative: no frame showed the final content
    long peakKiB = 0;
};

// The window is taken as final once it has not changed for this long (longer than the frames
// of any start-up animation, shorter than a caret's blink).
constexpr double kStillMillis = 700;
constexpr double kMostMillisAfterMap = 8000;
// A frame differing from the final one in at most this many pixels shows the final content:
// the caret, drawn or not, is a line of about 1 x 20 pixels.
constexpr long kCaretPixels = 64;

double NowMillis() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Waits (at most until the deadline) for a window to be mapped on the root window.
Window WaitForMap(Display* display, double deadline) {
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) return event.xmap.window;
        }
        const double left = deadline - NowMillis();
        if (left <= 0) return None;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left) + 1);
    }
}

// The window's pixels, or nothing when it is gone or has no size.
std::vector<std::uint32_t> Pixels(Display* display, Window window, int& width, int& height) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return {};
    width = attributes.width;
    height = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

struct Frame {
    double millis;
    int width, height;
    std::vector<std::uint32_t> pixels;
};

bool ShowsTheSame(const Frame& a, const Frame& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return false;
    long differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) differing += a.pixels[i] != b.pixels[i];
    return differing <= kCaretPixels;
}

// The process's own peak resident memory (not the rusage of the child, which starts from the
// size of this process at the spawn).
long PeakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

int xErrors = 0;

// Reads back every frame painted into the window until it has been still for a while; returns
// the time of the first frame of the final content, or a negative time.
double WaitForFinalPaint(Display* display, Window window, int damageEvent, double start) {
    auto* previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return ++xErrors, 0; });
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    std::vector<Frame> frames;
    auto read = [&] {
        XDamageSubtract(display, damage, None, None);
        Frame frame{NowMillis() - start, 0, 0, {}};
        frame.pixels = Pixels(display, window, frame.width, frame.height);
        frames.push_back(std::move(frame));
    };
    read();  // what was painted before the damage was watched
    const double mapped = NowMillis();
    double lastChange = mapped;
    while (NowMillis() - lastChange < kStillMillis && NowMillis() - mapped < kMostMillisAfterMap) {
        bool damaged = false;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            damaged |= event.type == damageEvent + XDamageNotify;
        }
        if (damaged) {
            read();
            lastChange = NowMillis();
            continue;
        }
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, 10);
    }
    XDamageDestroy(display, damage);
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    // The first frame after which every frame shows what the last one shows.
    double first = -1;
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        if (!ShowsTheSame(*frame, frames.back())) break;
        first = frame->millis;
    }
    if (std::getenv("STARTUP_BENCH_FRAMES")) {
        for (const Frame& f : frames) {
            long differing = 0;
            if (f.pixels.size() == frames.back().pixels.size())
                for (std::size_t i = 0; i < f.pixels.size(); ++i)
                    differing += f.pixels[i] != frames.back().pixels[i];
            std::fprintf(stderr, "  frame %.1f ms %dx%d, %ld pixels from the last\n", f.millis,
                         f.width, f.height, differing);
        }
    }
    return first;
}

Run StartOnce(Display* display, int damageEvent, const std::string& program, const char* argument) {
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
        if (const Window window = WaitForMap(display, start + 10000)) {
            run.mapMillis = NowMillis() - start;
            run.paintMillis = WaitForFinalPaint(display, window, damageEvent, start);
        }
        run.peakKiB = PeakKiB(pid);
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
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
    int damageEvent, damageError;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    // Warm the file cache for both, then take the three in turn, so that whatever else the
    // machine does falls on all of them alike.
    for (int i = 0; i < 3; ++i) {
        StartOnce(display, damageEvent, argv[2], nullptr);
        StartOnce(display, damageEvent, argv[1], programArgument);
    }
    struct Series {
        explicit Series(const char* n) : name(n) {}
        const char* name;
        std::vector<double> map, paint, mib, mapRatio, paintRatio, memoryRatio;
        int failed = 0;
    };
    Series bare("bare window"), bareText("bare window, Japanese"), program("program");
    for (int i = 0; i < runs; ++i) {
        const Run b = StartOnce(display, damageEvent, argv[2], nullptr);
        const Run t = StartOnce(display, damageEvent, argv[2], "text");
        const Run p = StartOnce(display, damageEvent, argv[1], programArgument);
        const std::pair<Series*, const Run*> taken[] = {
            {&bare, &b}, {&bareText, &t}, {&program, &p}};
        bool all = true;
        for (auto [series, run] : taken) {
            if (run->mapMillis < 0 || run->paintMillis < 0) {
                ++series->failed;
                all = false;
                continue;
            }
            series->map.push_back(run->mapMillis);
            series->paint.push_back(run->paintMillis);
            series->mib.push_back(run->peakKiB / 1024.0);
        }
        if (!all) continue;
        for (auto [series, run] : {std::pair{&bare, &b}, std::pair{&bareText, &t}}) {
            series->mapRatio.push_back(p.mapMillis / run->mapMillis);
            series->paintRatio.push_back(p.paintMillis / run->paintMillis);
            series->memoryRatio.push_back(static_cast<double>(p.peakKiB) / run->peakKiB);
        }
    }
    std::printf("%-22s %26s %26s %26s %7s\n", "", "map ms (min/median/max)", "full paint ms",
                "peak MiB", "failed");
    for (const Series* s : {&bare, &bareText, &program}) {
        const Spread map = SpreadOf(s->map), paint = SpreadOf(s->paint), mib = SpreadOf(s->mib);
        std::printf("%-22s %7.1f / %7.1f / %7.1f %7.1f / %7.1f / %7.1f %7.1f / %7.1f / %7.1f %7d\n",
                    s->name, map.min, map.median, map.max, paint.min, paint.median, paint.max,
                    mib.min, mib.median, mib.max, s->failed);
    }
    for (const Series* s : {&bare, &bareText}) {
        const Spread paint = SpreadOf(s->paintRatio), map = SpreadOf(s->mapRatio),
                     memory = SpreadOf(s->memoryRatio);
        std::printf(
            "program / %s, run by run (min / median / max): first full paint %.2f / %.2f / "
            "%.2fx, map %.2f / %.2f / %.2fx, memory %.2f / %.2f / %.2fx\n",
            s->name, paint.min, paint.median, paint.max, map.min, map.median, map.max, memory.min,
            memory.median, memory.max);
    }
    XCloseDisplay(display);
    return program.failed || bare.failed || bareText.failed ? 1 : 0;
}
