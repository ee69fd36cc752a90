// Which control of one window has the keyboard focus, and the FocusChanged reports that go
// with it, the same on every backend. The backend tells it where the toolkit's focus is now
// and when the window loses or regains the focus as a whole.
#pragma once

#include "framework/backend.h"

namespace fw {

class FocusTracker {
public:
    explicit FocusTracker(WindowEvents& events) : m_events(events) {}

    // Id of the control with the focus; 0 when none has it.
    int Focused() const { return m_focused; }

    // The focus is on control id now (0: on none of the window's controls). A move reports
    // the control that lost it, then the one that gained it; the same control after the
    // window was inactive hears that it has the focus again.
    void MovedTo(int id);
    // Another window took the keyboard focus; this one keeps its focused control.
    void Deactivated();
    // The window has the focus again, and with it its focused control (after a message box,
    // say): the control hears of it as of any focus move.
    void Activated();

private:
    WindowEvents& m_events;
    int m_focused = 0;
    bool m_inactive = false;
};

}  // namespace fw
