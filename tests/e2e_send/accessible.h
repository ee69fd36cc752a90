// Reading what a program's windows show, through the desktop's accessibility interface: a
// private session bus with the accessibility bus behind it, and the texts of a window's
// labels and boxes as a screen reader would get them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop.h"
#include "test_files.h"

namespace e2e {

// A session bus of our own with the accessibility bus launcher on it. Programs started
// afterwards (they inherit the bus address) expose their windows to ReadWindow.
class AccessibilityBus {
public:
    explicit AccessibilityBus(Desktop& desktop);
    bool Ready() const { return ready_; }

private:
    TempDirectory folder_;
    std::optional<Process> sessionBus_;
    std::optional<Process> launcher_;
    bool ready_ = false;
};

// The texts of one showing top-level window, in the order of its controls (UTF-8).
struct WindowTexts {
    std::vector<std::string> labels;  // static texts
    std::vector<std::string> boxes;   // edit boxes, the edit field of a combo box included
};

// The showing window titled `title` of the program named `program`, or nothing when there
// is none at the moment.
std::optional<WindowTexts> ReadWindow(const std::string& program, const std::string& title);

// Every showing box, drop-down and list of that window, as "role: name" (UTF-8), in the
// order of its controls; nothing when the window is not there.
std::optional<std::vector<std::string>> ReadInputNames(const std::string& program,
                                                       const std::string& title);

}  // namespace e2e
