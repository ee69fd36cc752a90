// The modal dialog base that every window of the program derives from.
//
// Writing a window:
//
//   class CRecvDlg : public fw::Dialog {
//   public:
//       CRecvDlg() : Dialog(IDD_RECV, messages) {}
//   private:
//       void DoDataExchange(fw::DataExchange& dx) override {
//           dx.Text(IDC_POP3_SERVER, m_strPop3, 256);
//       }
//       bool OnInitDialog() override {
//           Dialog::OnInitDialog();         // data exchange into the controls, typing limits
//           SetDlgItemText(IDC_USER, "...");
//           return true;                    // focus to the first tab stop
//       }
//       void OnReceive();
//       void OnFileExit() { fw::PostQuitMessage(1); }
//       static const fw::MessageTable<CRecvDlg> messages;
//       std::string m_strPop3;
//   };
//
//   const fw::MessageTable<CRecvDlg> CRecvDlg::messages = {
//       {Command, IDC_RECEIVE, Clicked, &CRecvDlg::OnReceive},
//       {Command, ID_FILE_EXIT, Menu, &CRecvDlg::OnFileExit},
//   };
//
// Handlers are member functions without arguments (SysCommand handlers get the command id).
// A window without handlers of its own passes no table: Dialog(IDD_SETUP).
//
// The dialog manager's rules, the same on every backend:
// - Tab and Shift+Tab move the focus through the enabled tab stops in template order.
// - Enter goes to PreTranslateMessage first; if that does not consume it, a focused push
//   button clicks itself, a focused multi-line box that wants Enter inserts a line break,
//   else the default push button's command runs (IDOK when the template has none; a disabled
//   default does nothing).
// - Esc sends IDCANCEL (nothing when the window has a disabled IDCANCEL button). The close
//   box and the system close command send Close; unhandled, it sends IDCANCEL as Esc does.
// - Alt + a mnemonic: a label's moves the focus to the next control that can take it, a
//   button's clicks it, a check box's toggles and clicks it.
// - IDOK and IDCANCEL commands that the table does not handle run OnOK and OnCancel.
// - EditChange reaches the table for what the user types, not for texts the program sets;
//   MaxText when typing, a paste or an input-method commit was cut at the box's limit;
//   SetFocus/KillFocus for every focus move; ItemChanged for every selection or text change
//   of a list row.
// - A handler that throws FileError is stopped there, and the framework shows its stop-icon
//   box naming the file; the window stays open.
// - PostQuitMessage ends every running modal loop once the current handler returns; DoModal
//   then returns the exit code.
//
// Tests drive windows through the headless backend; see framework/headless/headless.h.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/backend.h"
#include "framework/controls.h"
#include "framework/data_exchange.h"
#include "framework/message_table.h"

namespace fw {

// A key press that the window sees before the dialog manager's rules.
struct Message {
    Key key;
    bool shift;
    int focusedId;  // control with the focus, 0 when none

    bool IsKeyDown(Key k) const { return key == k; }
};

class Dialog : private WindowEvents {
public:
    // Lets message tables read {Command, 1004, Clicked, &CSendDlg::OnSend}.
    using enum MessageKind;
    using enum Notification;

    explicit Dialog(int templateId) : m_templateId(templateId) {}
    template <class T>
    Dialog(int templateId, const MessageTable<T>& table)
        : m_templateId(templateId), m_table(&table), m_dispatch(&DispatchTo<T>) {}
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Opens the window over the innermost running one and runs it until EndDialog or a quit
    // request; returns the EndDialog result, or the quit request's exit code.
    int DoModal();
    void EndDialog(int result);
    int TemplateId() const { return m_templateId; }

protected:
    // Runs the data exchange into the controls. Return true to have the focus put on the
    // first tab stop, false when the window placed it itself.
    virtual bool OnInitDialog();
    // Reads the data back (with its limit checks) and ends with IDOK; a failed check keeps
    // the window open.
    virtual void OnOK();
    virtual void OnCancel();
    // Sees Enter, Esc and Tab before the dialog manager; true consumes the key.
    virtual bool PreTranslateMessage(const Message& message);
    virtual void DoDataExchange(DataExchange& dx);

    // Runs the data exchange: saving = controls to members. False when a check failed.
    bool UpdateData(bool saving = true);

    // Controls of the open window.
    Control GetItem(int id) { return Control(Window(), id); }
    Button GetButton(int id) { return Button(Window(), id); }
    Edit GetEdit(int id) { return Edit(Window(), id); }
    ComboBox GetComboBox(int id) { return ComboBox(Window(), id); }
    ListView GetListView(int id) { return ListView(Window(), id); }
    std::string GetDlgItemText(int id) { return Window().Text(id); }
    void SetDlgItemText(int id, std::string_view text) { Window().SetText(id, text); }
    int FocusedId() { return Window().FocusedId(); }
    // Bytes left out by the last cut at a box's limit, for a MaxText handler.
    std::size_t LastCutBytes() const { return m_lastCutBytes; }

    void SetCaption(std::string_view text) { Window().SetCaption(text); }
    std::string Caption() { return Window().Caption(); }
    void SetIcon(int iconId) { Window().SetIcon(iconId); }
    void AppendSystemMenuItem(int command, std::string_view text) {
        Window().AppendSystemMenuItem(command, text);
    }
    void AppendSystemMenuSeparator() { Window().AppendSystemMenuItem(0, {}); }
    // Exactly one Left-arrow press and release to the control with the focus.
    void SendLeftArrowToFocus() { Window().SendLeftArrow(); }
    // Shows what changed now, before the running handler returns.
    void UpdateWindow() { Window().UpdateWindow(); }

    // Runs work on a thread of its own while this window stays alive: it keeps drawing, and
    // tick runs here about ten times a second and once after work returned (so progress is
    // shown at a human rate, never once per step of a fast run). Meanwhile the window's
    // commands, keys and notifications do nothing, except that Esc and the close box call
    // cancel; after a close box the window closes once work has returned.
    void RunBusy(const std::function<void()>& work, const std::function<void()>& tick,
                 const std::function<void()>& cancel);

    // Message box owned by this window. An empty title shows the application name.
    int MessageBox(std::string_view text, std::string_view title, MessageIcon icon,
                   MessageButtons buttons = MessageButtons::Ok);

    // What happens to a close message or a system command when the table does not handle it
    // (or a handler passes it on): close sends IDCANCEL, the system close command closes.
    void DefaultClose();
    void DefaultSysCommand(int command);

private:
    friend class DataExchange;

    template <class T>
    static bool DispatchTo(Dialog& dialog, const void* table, MessageKind kind, int id,
                           Notification code) {
        return static_cast<const MessageTable<T>*>(table)->Dispatch(static_cast<T&>(dialog), kind,
                                                                    id, code);
    }

    WindowPeer& Window();
    const DialogTemplate& Template() const { return *m_template; }

    // WindowEvents: what the backend reports.
    void ControlClicked(int id) override;
    void MenuChosen(int command) override;
    void SystemCommand(int command) override;
    void EditChanged(int id) override;
    void TextCut(int id, std::size_t droppedBytes) override;
    void FocusChanged(int id, bool gained) override;
    void ListItemChanged(int id) override;
    void ListDoubleClicked(int id) override;
    void CloseRequested() override;
    bool KeyPressed(Key key, bool shift) override;
    bool MnemonicPressed(char c) override;

    // Runs one handler: reports a FileError it throws, then ends the window if a quit
    // request is pending.
    template <class F>
    void Guarded(F&& handler);
    void ReportFileError(const std::string& path);

    bool Dispatch(MessageKind kind, int id, Notification code);
    void CommandFromControl(int id, Notification code);
    void CancelCommand();
    bool Enter();
    void MoveFocus(int step);
    void FocusFirstTabStop();
    bool CanTakeFocus(const ControlTemplate& control);

    int m_templateId;
    const void* m_table = nullptr;
    bool (*m_dispatch)(Dialog&, const void*, MessageKind, int, Notification) = nullptr;

    const DialogTemplate* m_template = nullptr;
    std::unique_ptr<WindowPeer> m_window;
    bool m_inLoop = false;
    bool m_ended = false;
    const std::function<void()>* m_busyCancel = nullptr;  // set while RunBusy runs
    bool m_closeWhenIdle = false;
    std::size_t m_lastCutBytes = 0;
    int m_result = IDCANCEL;
};

// Asks every running modal loop to end; DoModal returns exitCode.
void PostQuitMessage(int exitCode);

// Message box owned by the innermost running window (none before the first opens).
int MessageBox(std::string_view text, std::string_view title, MessageIcon icon,
               MessageButtons buttons = MessageButtons::Ok);

// The title of message boxes that give none; the program sets its executable's name.
void SetApplicationName(std::string name);
const std::string& ApplicationName();

}  // namespace fw
