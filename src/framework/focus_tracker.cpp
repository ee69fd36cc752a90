/*
 * Turns focus moves and window activation into FocusChanged calls: a move reports the loss, then
 * the gain, and reactivation reports the held control's gain again.
 */
#include "framework/focus_tracker.h"

namespace fw {

void FocusTracker::MovedTo(int id) {
    if (id == m_focused) {
        Activated();
        return;
    }
    m_inactive = false;
    const int before = m_focused;
    m_focused = id;
    if (before) m_events.FocusChanged(before, false);
    if (id) m_events.FocusChanged(id, true);
}

void FocusTracker::Deactivated() {
    m_inactive = true;
}

void FocusTracker::Activated() {
    const bool regained = m_inactive && m_focused;
    m_inactive = false;
    if (regained) m_events.FocusChanged(m_focused, true);
}

}  // namespace fw
