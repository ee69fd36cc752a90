// What a backend (the desktop toolkit, or the in-memory one that tests drive) provides to the
// framework, and what it reports back. A backend renders a template and reports raw events;
// every rule of the dialog manager (Tab order, Enter, Esc, notifications, data exchange, the
// focus reports, a busy run's loop) is the framework's, so every backend behaves alike.
//
// Texts crossing this interface are Shift-JIS. A multi-line edit box's text holds each line
// break as CR LF, whatever the backend stores. Typing limits count Shift-JIS bytes (a line
// break counts 2).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/templates.h"

namespace fw {

constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum class MessageIcon { Warning, Exclamation, Question, Stop };
// YesNoDefaultNo: Enter answers No, for a question whose Yes loses what the user typed.
enum class MessageButtons { Ok, YesNo, YesNoDefaultNo };

// Keys the backend reports before a control handles them itself.
enum class Key { Enter, Escape, Tab };

// Extended list view styles (set at run time, as the windows do in OnInitDialog).
enum ListExStyle : unsigned {
    FullRowSelect = 1u << 0,
    TwoClickActivate = 1u << 1,
};

// Implemented by the framework; a backend calls it for every event of one window. Calls
// happen on the one UI thread, from inside the backend's modal loop (or from a WindowPeer
// operation, see there).
class WindowEvents {
public:
    // A push button clicked (mouse, Space, mnemonic) or an automatic check box clicked (the
    // backend has already toggled it).
    virtual void ControlClicked(int id) = 0;
    virtual void MenuChosen(int command) = 0;
    virtual void SystemCommand(int command) = 0;
    // The user changed the text of an edit box or of a combo box's edit field. Texts the
    // program sets (WindowPeer::SetText) report nothing.
    virtual void EditChanged(int id) = 0;
    // What the user typed, pasted or committed did not fit under the box's limit:
    // droppedBytes (Shift-JIS) of it were not inserted. Reported after the backend's bell.
    virtual void TextCut(int id, std::size_t droppedBytes) = 0;
    // A control gained or lost the keyboard focus, whoever moved it.
    virtual void FocusChanged(int id, bool gained) = 0;
    // A row of a list view changed: its selection (by the user or the program) or its text.
    virtual void ListItemChanged(int id) = 0;
    // A double-click on a list view, after the backend updated the selection (a double-click
    // on empty space clears it).
    virtual void ListDoubleClicked(int id) = 0;
    // The window's close box.
    virtual void CloseRequested() = 0;
    // Enter, Esc or Tab pressed while the window has the focus. True: the framework dealt
    // with it; false: the focused control does its own thing (a multi-line box that wants
    // Enter inserts a line break).
    virtual bool KeyPressed(Key key, bool shift) = 0;
    // Alt plus a letter or digit; true when a control carries that mnemonic.
    virtual bool MnemonicPressed(char c) = 0;

protected:
    ~WindowEvents() = default;
};

// One open window built from a template. Controls are addressed by their template id; an id
// the template does not have is a programming error the backend may assert on.
class WindowPeer {
public:
    virtual ~WindowPeer() = default;

    virtual void SetCaption(std::string_view text) = 0;
    virtual std::string Caption() const = 0;

    // Text of an edit box, label, button, check box, group box or a combo box's edit field.
    // Setting it reports no EditChanged, and is not cut to the typing limit. It is drawn when
    // the handler returns, or at once by UpdateWindow.
    virtual void SetText(int id, std::string_view text) = 0;
    virtual std::string Text(int id) const = 0;
    // Bytes the user can type into an edit box or combo box; 0 means no limit of our own.
    virtual void SetTextLimit(int id, std::size_t bytes) = 0;

    virtual void Enable(int id, bool enabled) = 0;
    virtual bool IsEnabled(int id) const = 0;
    // Reports FocusChanged (lost, then gained) before returning.
    virtual void SetFocus(int id) = 0;
    // Id of the control with the focus; 0 when none has it.
    virtual int FocusedId() const = 0;

    virtual void SetCheck(int id, bool checked) = 0;
    virtual bool IsChecked(int id) const = 0;

    // List views. Rows and columns count from 0; a new row has an empty text in every column
    // but the first. Selecting reports ListItemChanged when the state changes; in a list with
    // single selection, selecting a row deselects the others.
    virtual void SetListExtendedStyle(int id, unsigned styles) = 0;
    virtual void InsertColumn(int id, int column, std::string_view title, int widthPixels) = 0;
    virtual int RowCount(int id) const = 0;
    virtual void InsertRow(int id, int row, std::string_view firstColumn) = 0;
    virtual void DeleteRow(int id, int row) = 0;
    // Reports ListItemChanged.
    virtual void SetCellText(int id, int row, int column, std::string_view text) = 0;
    virtual std::string CellText(int id, int row, int column) const = 0;
    virtual void SelectRow(int id, int row, bool selected) = 0;
    virtual bool IsRowSelected(int id, int row) const = 0;
    virtual void EnsureRowVisible(int id, int row) = 0;

    // The drop-down list of a combo box (its edit field is Text/SetText).
    virtual void ClearComboItems(int id) = 0;
    virtual void InsertComboItem(int id, int index, std::string_view text) = 0;
    virtual int ComboItemCount(int id) const = 0;
    virtual std::string ComboItem(int id, int index) const = 0;

    // Appends to the window's system menu; command 0 appends a separator. A backend without a
    // system menu may ignore it.
    virtual void AppendSystemMenuItem(int command, std::string_view text) = 0;
    virtual void SetIcon(int iconId) = 0;

    // Delivers exactly one Left-arrow key press and its release to the focused control, as
    // if typed (the control handles it; the framework sees nothing).
    virtual void SendLeftArrow() = 0;

    // Draws at once what changed in the window, while a handler is still running, so that a
    // long handler's progress texts are seen. Handles no input.
    virtual void UpdateWindow() {}
};

// The UI thread's event handling while work runs on a thread of its own: the events of
// every window are handled (drawing, input) as in a modal loop.
class BusyLoop {
public:
    virtual ~BusyLoop() = default;
    // Handles events for timeoutMs milliseconds, or until Wake was called since the last
    // return.
    virtual void HandleEvents(int timeoutMs) = 0;
    // From any thread: the running HandleEvents returns soon, or the next one at once.
    virtual void Wake() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Builds a window from the template, hidden; owner is the window it belongs to (nullptr
    // for the main window).
    virtual std::unique_ptr<WindowPeer> CreateWindow(const DialogTemplate& dialog,
                                                     WindowPeer* owner, WindowEvents& events) = 0;
    // Shows the window and processes its events until EndModalLoop(window). Loops nest.
    virtual void RunModalLoop(WindowPeer& window) = 0;
    virtual void EndModalLoop(WindowPeer& window) = 0;

    // A modal message box; returns IDOK, IDYES or IDNO (closing a Yes/No box counts as No).
    virtual int ShowMessageBox(WindowPeer* owner, std::string_view text, std::string_view title,
                               MessageIcon icon, MessageButtons buttons) = 0;

    // Whether either Shift key is held down at this moment.
    virtual bool IsShiftDown() const = 0;

    // The event handling of one busy run (see RunWhileResponsive) on the window given.
    virtual std::unique_ptr<BusyLoop> StartBusyLoop(WindowPeer& window) = 0;
};

// The backend the program runs on; set once at start (or by a test session).
void SetBackend(Backend* backend);
Backend& CurrentBackend();

// Runs work on a thread of its own and meanwhile keeps handling the events of every window
// (drawing, input), so the program stays alive during a long run. tick runs on the UI thread
// about ten times a second while work runs, and once after it returned; what tick changes in
// window is drawn then. Returns when work has returned.
void RunWhileResponsive(Backend& backend, WindowPeer& window, const std::function<void()>& work,
                        const std::function<void()>& tick);

}  // namespace fw
