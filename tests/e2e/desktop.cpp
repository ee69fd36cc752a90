/*
 * Runs end-to-end tests on Linux. Child processes are started with posix_spawnp in process groups
 * of their own. A command runner gathers standard output through a pipe under a deadline. Desktop
 * launches Xvfb, learns its display number, and then drives windows through xdotool, Xlib and
 * ImageMagick's import. Each child gets display_ as DISPLAY; if construction failed it is empty,
 * children get no DISPLAY, and Ready reports false. Process reaps its pid once and caches the
 * status, so later waits return it without calling waitpid again.
 */
#include "desktop.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Drops any inherited DISPLAY and adds the given one; an empty display leaves the child with none.
std::vector<std::string> EnvironmentWithDisplay(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    }
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    return env;
}

// The pointers point into `strings`, which must outlive the result unchanged; the trailing nullptr
// ends the array as exec expects.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts argv[0] (searched in PATH) in a process group of its own, so that stopping it also
// stops whatever it started. `outputFd`, when not -1, becomes the child's fd `childFd`.
pid_t Spawn(std::vector<std::string> argv, const std::string& display,
            const std::string& workingDirectory, int outputFd = -1, int childFd = 1) {
    // env, args and envp back the pointer arrays until posix_spawnp returns.
    std::vector<std::string> env = EnvironmentWithDisplay(display);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe end becomes fd 1, or fd 3 for Xvfb, in the child; the dup2'd descriptor does not
    // inherit O_CLOEXEC, so it survives the exec.
    if (outputFd != -1) posix_spawn_file_actions_adddup2(&actions, outputFd, childFd);
    if (!workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child the leader of a new group whose id is its pid, which kill(-pid)
    // targets.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    std::vector<char*> args = CStrings(argv);
    std::vector<char*> envp = CStrings(env);
    // A failed spawn gives -1, so Started is false and Stop does nothing.
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Returns false at or past the deadline without polling. A closed writer also wakes poll, and read
// then returns 0.
bool ReadyToRead(int fd, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(left)) > 0;
}

// Extended regular expression (as xdotool search takes) that matches exactly `text`.
std::string ExactPattern(const std::string& text) {
    // For example, "a.b" becomes "^a\.b$".
    std::string pattern = "^";
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::string& display,
                 const std::string& workingDirectory)
    : pid_(Spawn(argv, display, workingDirectory)) {}

Process::Process(pid_t pid) : pid_(pid) {}

// The moved-from object keeps pid -1, so its destructor stops nothing.
Process::Process(Process&& other) noexcept : pid_(other.pid_), status_(other.status_) {
    other.pid_ = -1;
}

Process::~Process() {
    Stop();
}

bool Process::Running() {
    // A cached status means it has exited; otherwise a zero-timeout wait tries one reap.
    return pid_ > 0 && !status_ && !WaitExit(0ms);
}

std::optional<int> Process::WaitExit(Millis timeout) {
    // A pid can be reaped only once, so an unstarted or already reaped process returns the cached
    // value.
    if (pid_ <= 0 || status_) return status_;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        // Polls every 10 ms until the deadline; a zero timeout still makes one attempt.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            return status_;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

void Process::Stop() {
    if (pid_ <= 0) return;
    if (!status_) {
        // The negative pid signals the whole group. SIGTERM comes first, and SIGKILL follows if
        // the process has not exited after 3 s.
        kill(-pid_, SIGTERM);
        if (!WaitExit(3s)) {
            kill(-pid_, SIGKILL);
            WaitExit(3s);
        }
    }
    kill(-pid_, SIGKILL);  // anything the process left behind in its group
    // Forgetting the pid makes further Stop calls and the destructor do nothing.
    pid_ = -1;
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& display,
                         Millis timeout) {
    CommandResult result;
    int pipeFds[2];
    // On failure the result stays finished=false, status -1, output empty.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    const pid_t pid = Spawn(argv, display, "", pipeFds[1], 1);
    // The parent's write end is closed so the read end sees end-of-file once the child and
    // everything holding the pipe have exited.
    close(pipeFds[1]);
    if (pid <= 0) {
        close(pipeFds[0]);
        return result;
    }
    const auto deadline = Clock::now() + timeout;
    char buffer[4096];
    // Reading stops at end-of-file, on error, or at the deadline, so output may be cut short.
    while (ReadyToRead(pipeFds[0], deadline)) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    for (;;) {
        // status is filled only when the child is reaped here.
        if (waitpid(pid, &result.status, WNOHANG) == pid) {
            result.finished = true;
            break;
        }
        if (Clock::now() >= deadline) {
            // Past the deadline the group is killed and reaped with a blocking wait; finished
            // stays false.
            kill(-pid, SIGKILL);
            waitpid(pid, &result.status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    return result;
}

Desktop::Desktop() {
    // Xvfb picks a free display itself and writes its number to the descriptor we give it.
    // -noreset: it would otherwise reset whenever its last client leaves, refusing
    // connections meanwhile.
    int pipeFds[2];
    // On failure display_ stays empty, so Ready is false.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    server_.emplace(Spawn(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
        "", "", pipeFds[1], 3));
    close(pipeFds[1]);
    std::string number;
    const auto deadline = Clock::now() + 10s;
    char c;
    // Reads one byte at a time until newline. It gives up if Xvfb did not start, the pipe closed,
    // or the 10 s deadline passed.
    while (server_->Started() && ReadyToRead(pipeFds[0], deadline) &&
           read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeFds[0]);
    if (number.empty()) return;
    // Ready once a client can talk to it.
    while (Clock::now() < deadline) {
        // The same 10 s deadline bounds probing; a number "99" gives display ":99".
        const CommandResult probe = RunCommand({"xdpyinfo"}, ":" + number, 5s);
        if (probe.finished && probe.status == 0) {
            display_ = ":" + number;
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
}

Desktop::~Desktop() = default;

Process Desktop::Start(const std::vector<std::string>& argv, const std::string& workingDirectory) {
    return Process(argv, display_, workingDirectory);
}

std::optional<std::string> Desktop::WaitForWindow(const std::string& title, Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const CommandResult found = RunCommand(
            {"xdotool", "search", "--onlyvisible", "--name", ExactPattern(title)}, display_, 5s);
        if (found.finished && found.status == 0 && !found.output.empty()) {
            // With several matches only the first id is returned.
            return found.output.substr(0, found.output.find('\n'));
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(50ms);
    }
}

bool Desktop::WaitForWindowGone(const std::string& title, Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const CommandResult found = RunCommand(
            {"xdotool", "search", "--onlyvisible", "--name", ExactPattern(title)}, display_, 5s);
        // Gone means the search finished with no output; its exit status is not checked.
        if (found.finished && found.output.empty()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

bool Desktop::Focus(const std::string& windowId) {
    // --sync makes xdotool wait until the window has focus.
    const CommandResult r = RunCommand({"xdotool", "windowfocus", "--sync", windowId}, display_);
    return r.finished && r.status == 0;
}

void Desktop::MapCharacters(const std::string& utf8Text) {
    std::vector<KeySym> wanted;
    for (std::size_t i = 0; i < utf8Text.size();) {
        const unsigned char lead = utf8Text[i];
        // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
        // three, else four. One-byte characters add nothing to `wanted`.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length > 1) {
            // Keeps the lead's payload bits. For "あ", E3 81 82: E3&0x0F=3, then 3<<6|1=0xC1, then
            // 0xC1<<6|2=0x3042.
            unsigned long code = lead & (0x7F >> length);
            for (int k = 1; k < length && i + k < utf8Text.size(); ++k) {
                code = code << 6 | (static_cast<unsigned char>(utf8Text[i + k]) & 0x3F);
            }
            wanted.push_back(code < 0x100 ? code : 0x01000000 | code);  // X's Unicode keysyms
        }
        i += length;
    }
    if (wanted.empty()) return;
    ::Display* x = XOpenDisplay(display_.c_str());
    if (!x) return;
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(x, &minCode, &maxCode);
    // One copy of the whole map, perCode keysyms per keycode, searched and updated locally so
    // later characters see keys assigned earlier.
    KeySym* map = XGetKeyboardMapping(x, minCode, maxCode - minCode + 1, &perCode);
    const auto symbols = [&](int code) { return map + (code - minCode) * perCode; };
    const auto mapped = [&](KeySym sym) {
        for (int code = minCode; code <= maxCode; ++code) {
            if (std::find(symbols(code), symbols(code) + perCode, sym) != symbols(code) + perCode) {
                return true;
            }
        }
        return false;
    };
    // A test display has ~19 empty keys; the vendor keys (XF86 keysyms) are spare too, so a
    // text of a hundred distinct characters still gets a key for each before typing begins.
    const auto spare = [&](int code) {
        return std::all_of(symbols(code), symbols(code) + perCode, [](KeySym s) {
            return s == NoSymbol || (s >= 0x10080000 && s <= 0x1008FFFF);
        });
    };
    // Spare keys are taken from the top keycode downwards; `code` persists across characters so no
    // key is assigned twice.
    int code = maxCode;
    for (KeySym sym : wanted) {
        if (mapped(sym)) continue;
        while (code >= minCode && !spare(code)) --code;
        if (code < minCode) break;    // no free key left: xdotool remaps for the rest
        KeySym both[2] = {sym, sym};  // the same with and without Shift
        XChangeKeyboardMapping(x, code, 2, both, 1);
        // The local copy is updated so a repeated character finds its key and is not assigned
        // another.
        std::fill(symbols(code), symbols(code) + perCode, sym);
    }
    XFree(map);
    // XSync makes the server apply the new mapping before xdotool starts typing.
    XSync(x, False);
    XCloseDisplay(x);
}

bool Desktop::Type(const std::string& utf8Text) {
    MapCharacters(utf8Text);
    // 50 ms per byte on top of 5 s; for example, 30 bytes allow 6.5 s.
    const auto timeout = 5s + Millis(50 * utf8Text.size());
    const CommandResult r = RunCommand({"xdotool", "type", utf8Text}, display_, timeout);
    return r.finished && r.status == 0;
}

bool Desktop::Key(const std::string& keys) {
    const CommandResult r = RunCommand({"xdotool", "key", keys}, display_);
    return r.finished && r.status == 0;
}

bool Desktop::CloseBox(const std::string& windowId) {
    ::Display* x = XOpenDisplay(display_.c_str());
    if (!x) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    // windowId is the decimal id that xdotool search prints.
    event.xclient.window = std::stoul(windowId);
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask, the ClientMessage goes to the client that created the window.
    const bool sent = XSendEvent(x, event.xclient.window, False, NoEventMask, &event) != 0;
    XCloseDisplay(x);
    return sent;
}

bool Desktop::Click(const std::string& windowId, int x, int y, int times) {
    // Moves the pointer and clicks in one xdotool run; --repeat sends `times` clicks of button 1.
    const CommandResult r =
        RunCommand({"xdotool", "mousemove", "--sync", "--window", windowId, std::to_string(x),
                    std::to_string(y), "click", "--repeat", std::to_string(times), "1"},
                   display_);
    return r.finished && r.status == 0;
}

Process Desktop::HoldShift(std::chrono::seconds duration, const std::string& key) {
    // One xdotool process: a key pressed by one xdotool is released when that one exits.
    return Process(
        {"xdotool", "keydown", key, "sleep", std::to_string(duration.count()), "keyup", key},
        display_);
}

bool Desktop::Screenshot(const std::string& pngPath) {
    // import of the root window captures the whole screen.
    const CommandResult r = RunCommand({"import", "-window", "root", pngPath}, display_, 20s);
    return r.finished && r.status == 0;
}

bool Desktop::ScreenshotWindow(const std::string& windowId, const std::string& pngPath) {
    const CommandResult r = RunCommand({"import", "-window", windowId, pngPath}, display_, 20s);
    return r.finished && r.status == 0;
}

}  // namespace e2e
