/*
 * Runs modal windows and applies the dialog manager's rules to a backend's events. DoModal creates
 * the window over the innermost entry of gRunning, runs OnInitDialog, then the backend's modal
 * loop until EndDialog ends it. Each backend event arrives through a WindowEvents override that
 * wraps its work in Guarded, so ended or busy windows ignore it, a FileError is reported and a
 * pending quit request ends the window. Commands go to the message table first and fall back to
 * OnOK, OnCancel and the close rules.
 */
#include "framework/dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "framework/resources.h"
#include "platform/executable_path.h"
#include "platform/file_error.h"
#include "text/sjis.h"

namespace fw {
namespace {

Backend* gBackend = nullptr;
std::string gApplicationName = "mirunero";
// Windows of the running modal loops, innermost last; new windows and message boxes belong
// to the innermost.
std::vector<WindowPeer*> gRunning;
// Set by PostQuitMessage and read by Guarded after every handler; cleared only when the outermost
// DoModal returns.
std::optional<int> gQuitCode;

// Group boxes count as labels for mnemonics: they pass the focus on and are never clicked.
bool IsLabel(const ControlTemplate& c) {
    return c.kind == ControlKind::Label || c.kind == ControlKind::GroupBox;
}

bool IsButton(const ControlTemplate& c) {
    return c.kind == ControlKind::PushButton || c.kind == ControlKind::DefPushButton;
}

// True when text carries the mnemonic "&c" (letters compare without case; "&&" is a plain &).
bool HasMnemonic(std::string_view text, char c) {
    // The first single & decides: with c 'a', "&b&a" returns false at i 0, since 'b' is not 'a'.
    for (std::size_t i = 0; i + 1 < text.size(); i += sjis::CharLength(text, i)) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return std::tolower(static_cast<unsigned char>(text[i + 1])) ==
               std::tolower(static_cast<unsigned char>(c));
    }
    return false;
}

}  // namespace

void SetBackend(Backend* backend) {
    gBackend = backend;
}

Backend& CurrentBackend() {
    // Every window and message box needs a backend; without one the process stops.
    if (!gBackend) {
        std::fputs("mirunero: no window backend is set\n", stderr);
        std::abort();
    }
    return *gBackend;
}

void SetApplicationName(std::string name) {
    gApplicationName = std::move(name);
}
const std::string& ApplicationName() {
    return gApplicationName;
}

void PostQuitMessage(int exitCode) {
    gQuitCode = exitCode;
}

int MessageBox(std::string_view text, std::string_view title, MessageIcon icon,
               MessageButtons buttons) {
    // Before any window opens the box has no owner.
    WindowPeer* owner = gRunning.empty() ? nullptr : gRunning.back();
    return CurrentBackend().ShowMessageBox(owner, text, title.empty() ? ApplicationName() : title,
                                           icon, buttons);
}

Dialog::~Dialog() = default;

int Dialog::DoModal() {
    // One window per object at a time; a second DoModal while it is open, or an unknown template
    // id, gives -1.
    if (m_window) return -1;  // already running
    m_template = FindDialog(m_templateId);
    if (!m_template) return -1;
    Backend& backend = CurrentBackend();
    WindowPeer* owner = gRunning.empty() ? nullptr : gRunning.back();
    m_window = backend.CreateWindow(*m_template, owner, *this);
    // Reset per run so the object can be shown again; a window closed without an explicit result
    // reports IDCANCEL.
    m_ended = false;
    m_result = IDCANCEL;
    // Pushed before OnInitDialog so message boxes and windows it opens belong to this one.
    gRunning.push_back(m_window.get());

    Guarded([this] {
        if (OnInitDialog()) FocusFirstTabStop();
    });
    // OnInitDialog or a pending quit may already have ended the window; the loop is then never
    // started.
    if (!m_ended) {
        m_inLoop = true;
        backend.RunModalLoop(*m_window);
        m_inLoop = false;
    }

    gRunning.pop_back();
    m_window.reset();
    int result = m_result;
    // The quit request ends the outermost loop last; the next window starts afresh.
    if (gRunning.empty()) gQuitCode.reset();
    return result;
}

void Dialog::EndDialog(int result) {
    // Only the first call counts; a later result is ignored.
    if (m_ended) return;
    m_ended = true;
    m_result = result;
    // During OnInitDialog no loop runs yet, so m_ended alone keeps DoModal from starting one.
    if (m_inLoop) CurrentBackend().EndModalLoop(*m_window);
}

WindowPeer& Dialog::Window() {
    if (!m_window) {
        std::fputs("mirunero: a control was used while its window is not open\n", stderr);
        std::abort();
    }
    return *m_window;
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::OnOK() {
    // A failed check has already shown its message and moved the focus; the window stays open.
    if (UpdateData(true)) EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

bool Dialog::PreTranslateMessage(const Message&) {
    return false;
}

void Dialog::DoDataExchange(DataExchange&) {}

bool Dialog::UpdateData(bool saving) {
    DataExchange dx(*this, Window(), saving);
    DoDataExchange(dx);
    return !dx.Failed();
}

int Dialog::MessageBox(std::string_view text, std::string_view title, MessageIcon icon,
                       MessageButtons buttons) {
    return CurrentBackend().ShowMessageBox(
        m_window.get(), text, title.empty() ? ApplicationName() : title, icon, buttons);
}

void Dialog::RunBusy(const std::function<void()>& work, const std::function<void()>& tick,
                     const std::function<void()>& cancel) {
    // While set, Guarded, KeyPressed, MnemonicPressed and CloseRequested treat the window as busy.
    m_busyCancel = &cancel;
    m_closeWhenIdle = false;
    RunWhileResponsive(CurrentBackend(), Window(), work, tick);
    m_busyCancel = nullptr;
    // A close box pressed during the run is replayed as Close now that the work has returned,
    // unless the window already ended.
    if (m_closeWhenIdle && !m_ended) {
        m_closeWhenIdle = false;
        if (!Dispatch(Close, 0, NoNotification)) DefaultClose();
    }
}

template <class F>
void Dialog::Guarded(F&& handler) {
    if (m_ended) return;       // events a backend still delivers while the window goes away
    if (m_busyCancel) return;  // a run is busy: only Esc and the close box act (see RunBusy)
    try {
        handler();
    } catch (const FileError& error) {
        ReportFileError(error.path);
    }
    // A quit posted by this handler or by a nested DoModal it ran ends this window too: the inner
    // window ends first, its DoModal returns into the outer handler, and this line ends the outer
    // one with the same code.
    if (gQuitCode && !m_ended) EndDialog(*gQuitCode);
}

void Dialog::ReportFileError(const std::string& path) {
    std::string text = "ﾌｧｲﾙ「" + PathText(path) + "」にｱｸｾｽできませんでした。";
    MessageBox(text, {}, MessageIcon::Stop);
}

bool Dialog::Dispatch(MessageKind kind, int id, Notification code) {
    // False when there is no table; otherwise the table's own answer.
    return m_dispatch && m_dispatch(*this, m_table, kind, id, code);
}

void Dialog::CommandFromControl(int id, Notification code) {
    if (Dispatch(Command, id, code)) return;
    // Only clicks and menu choices fall back to OnOK/OnCancel; other notifications for IDOK or
    // IDCANCEL do not.
    if (code != Clicked && code != Menu) return;
    if (id == IDOK) OnOK();
    if (id == IDCANCEL) OnCancel();
}

void Dialog::CancelCommand() {
    const ControlTemplate* cancel = Template().Control(IDCANCEL);
    // A template without an IDCANCEL control still sends the command; only a present but disabled
    // one blocks it.
    if (cancel && !Window().IsEnabled(IDCANCEL)) return;
    CommandFromControl(IDCANCEL, Clicked);
}

void Dialog::DefaultClose() {
    CancelCommand();
}

void Dialog::DefaultSysCommand(int command) {
    // The low four bits of a system command are masked off before comparing with SC_CLOSE.
    if ((command & 0xFFF0) == SC_CLOSE) CloseRequested();
}

void Dialog::ControlClicked(int id) {
    Guarded([&] { CommandFromControl(id, Clicked); });
}

void Dialog::MenuChosen(int command) {
    Guarded([&] { CommandFromControl(command, Menu); });
}

void Dialog::SystemCommand(int command) {
    // While busy, Guarded would drop the close command, so it goes straight to CloseRequested.
    if (m_busyCancel && (command & 0xFFF0) == SC_CLOSE) return CloseRequested();
    Guarded([&] {
        if (!Dispatch(SysCommand, command, NoNotification)) DefaultSysCommand(command);
    });
}

void Dialog::EditChanged(int id) {
    Guarded([&] { Dispatch(Command, id, EditChange); });
}

void Dialog::TextCut(int id, std::size_t droppedBytes) {
    // Stored outside Guarded, so LastCutBytes is current even when the notification is dropped.
    m_lastCutBytes = droppedBytes;
    Guarded([&] { Dispatch(Command, id, MaxText); });
}

void Dialog::FocusChanged(int id, bool gained) {
    Guarded([&] { Dispatch(Command, id, gained ? SetFocus : KillFocus); });
}

void Dialog::ListItemChanged(int id) {
    Guarded([&] { Dispatch(Command, id, ItemChanged); });
}

void Dialog::ListDoubleClicked(int id) {
    Guarded([&] { Dispatch(Command, id, DoubleClick); });
}

void Dialog::CloseRequested() {
    if (m_busyCancel) {
        // cancel only asks the work to stop; this flag lets RunBusy close the window once work
        // returns.
        m_closeWhenIdle = true;
        (*m_busyCancel)();
        return;
    }
    Guarded([&] {
        if (!Dispatch(Close, 0, NoNotification)) DefaultClose();
    });
}

bool Dialog::KeyPressed(Key key, bool shift) {
    if (m_busyCancel) {
        // Every key is consumed while busy; only Esc does anything.
        if (key == Key::Escape) (*m_busyCancel)();
        return true;
    }
    bool handled = true;
    Guarded([&] {
        if (PreTranslateMessage(Message{key, shift, Window().FocusedId()})) return;
        switch (key) {
            case Key::Enter:
                // False only for a multi-line box that wants Enter, leaving the key to it.
                handled = Enter();
                break;
            case Key::Escape:
                CancelCommand();
                break;
            case Key::Tab:
                MoveFocus(shift ? -1 : 1);
                break;
        }
    });
    return handled;
}

bool Dialog::Enter() {
    const ControlTemplate* focused = Template().Control(Window().FocusedId());
    if (focused && IsButton(*focused)) {
        // A focused but disabled button swallows Enter without clicking.
        if (Window().IsEnabled(focused->id)) CommandFromControl(focused->id, Clicked);
        return true;
    }
    if (focused && focused->kind == ControlKind::Edit && focused->Has(Multiline) &&
        focused->Has(WantReturn)) {
        return false;
    }
    auto isDefault = [](const ControlTemplate& c) { return c.kind == ControlKind::DefPushButton; };
    auto def = std::ranges::find_if(Template().controls, isDefault);
    if (def == Template().controls.end()) {
        // With no default button, IDOK is sent even when the template has no such control.
        CommandFromControl(IDOK, Clicked);
    } else if (Window().IsEnabled(def->id)) {
        CommandFromControl(def->id, Clicked);
    }
    return true;
}

bool Dialog::CanTakeFocus(const ControlTemplate& control) {
    // Needs both the TabStop style and the current enabled state.
    return control.Has(TabStop) && Window().IsEnabled(control.id);
}

void Dialog::FocusFirstTabStop() {
    for (const ControlTemplate& control : Template().controls) {
        if (CanTakeFocus(control)) {
            Window().SetFocus(control.id);
            return;
        }
    }
}

void Dialog::MoveFocus(int step) {
    const auto& controls = Template().controls;
    const int count = static_cast<int>(controls.size());
    const int focused = Window().FocusedId();
    auto current = std::ranges::find(controls, focused, &ControlTemplate::id);
    // With the focus outside the template, the start sits one step before an end: Tab begins at
    // the first control, Shift+Tab at the last.
    int start = current == controls.end() ? (step > 0 ? count - 1 : 0)
                                          : static_cast<int>(current - controls.begin());
    for (int n = 1; n <= count; ++n) {
        // The double modulo keeps negative steps in range: count 5, start 0, step -1, n 1 gives
        // ((-1 % 5) + 5) % 5 = 4.
        const ControlTemplate& next = controls[((start + step * n) % count + count) % count];
        if (CanTakeFocus(next)) {
            if (next.id != focused) Window().SetFocus(next.id);
            return;
        }
    }
}

bool Dialog::MnemonicPressed(char c) {
    // Mnemonics are consumed and ignored while busy.
    if (m_busyCancel) return true;
    const auto& controls = Template().controls;
    const int count = static_cast<int>(controls.size());
    auto current = std::ranges::find(controls, Window().FocusedId(), &ControlTemplate::id);
    const int start =
        current == controls.end() ? count - 1 : static_cast<int>(current - controls.begin());
    // Controls carrying the mnemonic, searched from after the focused one, so that a repeated
    // mnemonic moves on.
    std::vector<int> matches;
    for (int n = 1; n <= count; ++n) {
        // count 4, focused index 2: indices 3, 0, 1, 2 are searched, the focused control last.
        const int index = (start + n) % count;
        const ControlTemplate& control = controls[index];
        if (!HasMnemonic(control.text, c)) continue;
        // Labels match even without an id or when disabled; other controls need a real id and must
        // be enabled.
        if (IsLabel(control) || (control.id != IDC_STATIC && Window().IsEnabled(control.id))) {
            matches.push_back(index);
        }
    }
    if (matches.empty()) return false;

    const ControlTemplate& control = controls[matches.front()];
    // The search after a label only goes forward without wrapping, so a label at the end moves
    // nothing yet consumes the key.
    if (IsLabel(control)) {
        // A label leads to the next control that can take the focus.
        auto next = std::find_if(controls.begin() + matches.front() + 1, controls.end(),
                                 [this](const auto& c) { return CanTakeFocus(c); });
        if (next != controls.end()) Window().SetFocus(next->id);
    } else if (matches.size() > 1) {
        // A mnemonic that several controls share only moves the focus among them.
        Window().SetFocus(control.id);
    } else {
        Guarded([&] {
            if (control.kind == ControlKind::CheckBox) {
                Window().SetFocus(control.id);
                // Toggled before the click reaches the table, so the handler reads the new state;
                // other kinds are clicked without moving the focus.
                Window().SetCheck(control.id, !Window().IsChecked(control.id));
            }
            CommandFromControl(control.id, Clicked);
        });
    }
    return true;
}

}  // namespace fw
