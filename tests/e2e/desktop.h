// End-to-end support: a private X server (Xvfb), programs started on it, and xdotool to
// find, focus and type into their windows. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// A child process; ended (SIGTERM, then SIGKILL) if still running when destroyed.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::string& display,
            const std::string& workingDirectory = "");
    explicit Process(pid_t pid);
    Process(Process&& other) noexcept;
    Process& operator=(Process&&) = delete;
    ~Process();

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit status (as waitpid gives it), or nothing if it still runs after the timeout.
    std::optional<int> WaitExit(Millis timeout);
    void Stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct CommandResult {
    bool finished = false;  // false: killed at the timeout
    int status = -1;
    std::string output;
};

// Runs a command to its end (at most `timeout`) and collects its standard output.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& display,
                         Millis timeout = 10s);

// Xvfb on a free display number, stopped with the object.
class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool Ready() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }

    Process Start(const std::vector<std::string>& argv, const std::string& workingDirectory = "");

    // Id of the mapped window whose title is exactly `title`, once it appears.
    std::optional<std::string> WaitForWindow(const std::string& title, Millis timeout = 10s);
    bool WaitForWindowGone(const std::string& title, Millis timeout = 10s);
    bool Focus(const std::string& windowId);
    // xdotool type with its default delay, which Japanese text needs. Characters that the
    // keyboard map lacks are given keys of their own first, so that xdotool need not remap a
    // key while it types: a program reading the map at that moment could lose a character.
    bool Type(const std::string& utf8Text);
    // Key names as xdotool knows them: "Escape", "Return", "alt+f", "shift+Tab".
    bool Key(const std::string& keys);
    // What a window manager sends when the user clicks a window's close box.
    bool CloseBox(const std::string& windowId);
    // Mouse clicks with the left button at a point of a window (pixels from its top left).
    bool Click(const std::string& windowId, int x, int y, int times = 1);
    // Holds a Shift key ("shift" or "Shift_R") down for `duration` from now, as a user
    // holding it while starting a program.
    Process HoldShift(std::chrono::seconds duration, const std::string& key = "shift");
    bool Screenshot(const std::string& pngPath);
    bool ScreenshotWindow(const std::string& windowId, const std::string& pngPath);

private:
    void MapCharacters(const std::string& utf8Text);
    std::optional<Process> server_;
    std::string display_;
};

}  // namespace e2e
