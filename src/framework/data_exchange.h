// Dialog data exchange: moves member texts into their controls when a window opens (and sets
// the typing limits), and back when OK is chosen (checking the limits).
#pragma once

#include <cstddef>
#include <string>

#include "framework/backend.h"

namespace fw {

class Dialog;

class DataExchange {
public:
    DataExchange(Dialog& dialog, WindowPeer& window, bool saving)
        : m_dialog(dialog), m_window(window), m_saving(saving) {}

    // Opening: puts member into control id and lets the user type at most maxBytes into an
    // edit box (a combo box's typing is not limited).
    // Saving: reads the control into member; a text over maxBytes Shift-JIS bytes shows the
    // stock too-long message, moves the focus to the control and fails the exchange (member
    // and the rest stay as they were).
    void Text(int id, std::string& member, std::size_t maxBytes);

    bool IsSaving() const { return m_saving; }
    bool Failed() const { return m_failed; }

private:
    Dialog& m_dialog;
    WindowPeer& m_window;
    bool m_saving;
    bool m_failed = false;
};

}  // namespace fw
