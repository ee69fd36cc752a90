// What every backend must do alike, written once as a table of cases and run through each
// backend by a driver of its own: the headless one here, the desktop toolkit under Xvfb, the
// Windows one under Wine. A case opens the main test window (test_windows.h), lets the
// program set it up, has the user act on it as that backend lets a test act, and checks
// what the controls hold and what the framework was told.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/backend.h"

namespace backendcases {

// One thing the user does. Texts are UTF-8 (what a keyboard or another program hands over).
struct Step {
    enum Kind {
        Type,               // into control id, character by character (it gets the focus first)
        Paste,              // text onto the clipboard, then pasted into control id
        Enter,              // pressed in the focused control
        SwitchAwayAndBack,  // another window (a message box) takes the focus and gives it back
        EscapeWhileBusy,    // Esc while a busy run works (see RunBusyUntilCancelled)
    };
    Step(Kind kind, int id = 0, std::string text = {})
        : kind(kind), id(id), text(std::move(text)) {}

    Kind kind;
    int id;
    std::string text;
};

// What the backend reported, one line per event ("gained 31", "cut 32 2"). Esc ends the
// window's modal loop, or cancels the busy run while one works.
class Recorder final : public fw::WindowEvents {
public:
    explicit Recorder(fw::Backend& backend) : m_backend(backend) {}

    fw::WindowPeer* window = nullptr;
    std::vector<std::string> events;
    std::atomic<bool> busy{false};
    std::atomic<bool> cancelled{false};

    // Only the events of one kind, "cut 32 2" style.
    std::vector<std::string> Only(const std::string& kind) const;

    void ControlClicked(int id) override { Add("click", id); }
    void MenuChosen(int command) override { Add("menu", command); }
    void SystemCommand(int command) override { Add("system", command); }
    void EditChanged(int id) override { Add("changed", id); }
    void TextCut(int id, std::size_t droppedBytes) override {
        Add("cut", id, " " + std::to_string(droppedBytes));
    }
    void FocusChanged(int id, bool gained) override { Add(gained ? "gained" : "lost", id); }
    void ListItemChanged(int id) override { Add("item", id); }
    void ListDoubleClicked(int id) override { Add("double", id); }
    void CloseRequested() override { Add("close", 0); }
    bool KeyPressed(fw::Key key, bool shift) override;
    bool MnemonicPressed(char c) override;

private:
    void Add(const std::string& kind, int id, const std::string& more = {}) {
        events.push_back(kind + " " + std::to_string(id) + more);
    }

    fw::Backend& m_backend;
};

// A busy run whose work waits (at most 5 s) for two ticks and for the run's cancel, which
// Esc calls; tick records "tick", or "tick after work" once the work returned.
void RunBusyUntilCancelled(fw::Backend& backend, fw::WindowPeer& window, Recorder& recorder);

// How a test makes one backend see the user.
class Driver {
public:
    virtual ~Driver() = default;
    virtual fw::Backend& Backend() = 0;
    // Shows the window and runs its modal loop while the user does steps in order; then the
    // user presses Esc, which ends it.
    virtual void Run(fw::WindowPeer& window, Recorder& recorder,
                     const std::vector<Step>& steps) = 0;
};

// Registers the table's cases as tests of suite; each makes a driver of its own, which sets
// the backend up for the framework tests' windows and puts things back when destroyed.
using MakeDriver = std::function<std::unique_ptr<Driver>()>;
void RegisterCases(const char* suite, const MakeDriver& make);

}  // namespace backendcases
