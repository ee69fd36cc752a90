// A window's static message table: which member handler runs for which message, control and
// notification. The first matching row wins.
#pragma once

#include <initializer_list>
#include <vector>

namespace fw {

enum MessageKind {
    Command,     // a notification from a control, or a menu command
    SysCommand,  // a system menu command; the handler gets the command id
    Close,       // the close box (and the system menu's close command)
};

enum Notification {
    NoNotification,
    Clicked,      // push button or check box
    Menu,         // menu command
    EditChange,   // the user changed an edit box's text
    SetFocus,     // the control gained the focus
    KillFocus,    // the control lost the focus
    ItemChanged,  // a list view row changed (selection or text)
    DoubleClick,  // a list view was double-clicked
    MaxText,      // typing, a paste or an input-method commit was cut at the box's limit
};

// Any system command: the row's handler decides, and passes on what it does not handle.
constexpr int kAnySysCommand = -1;

template <class T>
struct MessageEntry {
    using Handler = void (T::*)();
    using CommandHandler = void (T::*)(int command);

    // {Command, 1004, Clicked, &CSendDlg::OnSend}
    MessageEntry(MessageKind kind, int id, Notification code, Handler handler)
        : kind(kind), id(id), code(code), handler(handler) {}
    // {SysCommand, kAnySysCommand, &CSendDlg::OnSysCommand} (or one command id)
    MessageEntry(MessageKind kind, int id, CommandHandler handler)
        : kind(kind), id(id), commandHandler(handler) {}
    // {Close, &CSendDlg::OnClose}
    MessageEntry(MessageKind kind, Handler handler) : kind(kind), handler(handler) {}

    bool Matches(MessageKind k, int i, Notification c) const {
        switch (kind) {
            case Command:
                return k == Command && id == i && code == c;
            case SysCommand:
                return k == SysCommand && (id == kAnySysCommand || id == i);
            case Close:
                return k == Close;
        }
        return false;
    }

    MessageKind kind;
    int id = 0;
    Notification code = NoNotification;
    Handler handler = nullptr;
    CommandHandler commandHandler = nullptr;
};

template <class T>
class MessageTable {
public:
    MessageTable(std::initializer_list<MessageEntry<T>> entries) : m_entries(entries) {}

    // Runs the handler of the first matching row; false when no row matches.
    bool Dispatch(T& window, MessageKind kind, int id, Notification code) const {
        for (const MessageEntry<T>& entry : m_entries) {
            if (!entry.Matches(kind, id, code)) continue;
            if (entry.commandHandler) {
                (window.*entry.commandHandler)(id);
            } else {
                (window.*entry.handler)();
            }
            return true;
        }
        return false;
    }

private:
    std::vector<MessageEntry<T>> m_entries;
};

}  // namespace fw
