/*
 * An in-memory window backend that tests drive in place of a display. Backend creates one Peer per
 * window; Peer holds every non-static control's state (text, limit, rows, selection, combo items)
 * and answers the framework's WindowPeer calls from that state. RunModalLoop runs the script
 * registered for the window's template synchronously, and Window gives the script and the test
 * their view of the Peer. Window's actions change that state, then raise the same WindowEvents a
 * user's input would. Scripts, queued answers and message box records live in the global gState,
 * which Session resets. Faults are reported with ADD_FAILURE, so the test goes on and the call
 * returns an empty or default value.
 */
#include "framework/headless/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "framework/control_registry.h"
#include "framework/focus_tracker.h"
#include "framework/resources.h"
#include "framework/typing_limit.h"
#include "text/sjis.h"

namespace headless {
namespace {

using fw::ControlKind;

// One list row. cells may hold fewer entries than the list has columns: cells never set read as
// empty.
struct Row {
    std::vector<std::string> cells;
    bool selected = false;
};

struct ControlState {
    const fw::ControlTemplate* control = nullptr;
    std::string text;
    // Byte limit set by SetTextLimit; 0 until the program sets one.
    std::size_t limit = 0;
    bool enabled = true;
    bool checked = false;
    unsigned extendedStyle = 0;
    std::vector<std::string> columns;
    std::vector<Row> rows;
    std::vector<std::string> comboItems;
    // Kept per control so a test can check which keys the program synthesised into which control.
    std::vector<std::string> synthesizedKeys;
    // Filled only by UpdateWindow, which skips a text equal to the last one recorded.
    std::vector<std::string> paintedTexts;
    int ensuredVisible = -1;
};

}  // namespace

// Stands in for a desktop window: each WindowPeer call changes or reads in-memory state, and
// changes a user would see raise m_events the way the desktop backend would.
class Peer : public fw::WindowPeer {
public:
    // Controls whose id is IDC_STATIC get no state, so any Find on that id fails the test. Each
    // state keeps a pointer into dialog.controls, so the template must outlive the Peer.
    Peer(const fw::DialogTemplate& dialog, fw::WindowEvents& events)
        : m_dialog(dialog), m_events(events), m_focus(events), m_caption(dialog.caption) {
        for (const fw::ControlTemplate& control : dialog.controls) {
            if (control.id == IDC_STATIC) continue;
            ControlState state;
            state.control = &control;
            state.text = control.text;
            m_controls.Add(control.id, std::move(state));
        }
    }

    const fw::DialogTemplate& Dialog() const { return m_dialog; }
    fw::WindowEvents& Events() { return m_events; }
    fw::FocusTracker& Focus() { return m_focus; }
    bool ended = false;

    // A control the test or the program addresses; a missing one fails the test.
    ControlState* Find(int id) {
        if (m_controls.Has(id)) return &m_controls.Find(id);
        ADD_FAILURE() << "dialog " << m_dialog.id << " has no control " << id;
        return nullptr;
    }
    // Shares the non-const lookup, so a const query on a missing control also fails the test.
    const ControlState* Find(int id) const { return const_cast<Peer*>(this)->Find(id); }
    // A row index outside 0..size-1 fails the test and yields null, so callers can index rows once
    // this succeeds.
    Row* FindRow(int id, int row) {
        ControlState* c = Find(id);
        if (!c) return nullptr;
        if (row >= 0 && row < static_cast<int>(c->rows.size())) return &c->rows[row];
        ADD_FAILURE() << "list " << id << " has no row " << row;
        return nullptr;
    }

    std::vector<std::string> systemMenu;
    int icon = 0;

    // WindowPeer
    void SetCaption(std::string_view text) override { m_caption = text; }
    std::string Caption() const override { return m_caption; }
    void SetText(int id, std::string_view text) override {
        if (ControlState* c = Find(id)) {
            // A multi-line box keeps its line breaks as CR LF, the same form Type stores and Text
            // returns.
            c->text = c->control->Has(fw::Multiline) ? fw::WithCrLf(text) : std::string(text);
        }
    }
    std::string Text(int id) const override {
        const ControlState* c = Find(id);
        return c ? c->text : std::string();
    }
    void SetTextLimit(int id, std::size_t bytes) override {
        if (ControlState* c = Find(id)) c->limit = bytes;
    }
    void Enable(int id, bool enabled) override {
        if (ControlState* c = Find(id)) c->enabled = enabled;
    }
    bool IsEnabled(int id) const override {
        const ControlState* c = Find(id);
        return c && c->enabled;
    }
    void SetFocus(int id) override {
        // Id 0 takes the focus away from every control without a lookup; any other id must name a
        // known control.
        if (id != 0 && !Find(id)) return;
        m_focus.MovedTo(id);
    }
    int FocusedId() const override { return m_focus.Focused(); }
    void SetCheck(int id, bool checked) override {
        if (ControlState* c = Find(id)) c->checked = checked;
    }
    bool IsChecked(int id) const override {
        const ControlState* c = Find(id);
        return c && c->checked;
    }
    void SetListExtendedStyle(int id, unsigned styles) override {
        if (ControlState* c = Find(id)) c->extendedStyle = styles;
    }
    void InsertColumn(int id, int column, std::string_view title, int) override {
        ControlState* c = Find(id);
        if (!c) return;
        // An out-of-range position is clamped: inserting at 5 into two columns lands at index 2,
        // the end. The width argument is ignored.
        column = std::clamp(column, 0, static_cast<int>(c->columns.size()));
        c->columns.insert(c->columns.begin() + column, std::string(title));
    }
    int RowCount(int id) const override {
        const ControlState* c = Find(id);
        return c ? static_cast<int>(c->rows.size()) : 0;
    }
    void InsertRow(int id, int row, std::string_view firstColumn) override {
        ControlState* c = Find(id);
        if (!c) return;
        row = std::clamp(row, 0, static_cast<int>(c->rows.size()));
        // Clamped like columns; the new row starts unselected with only its first cell.
        c->rows.insert(c->rows.begin() + row, Row{{std::string(firstColumn)}});
    }
    // Removes the row without raising any event.
    void DeleteRow(int id, int row) override {
        if (!FindRow(id, row)) return;
        ControlState* c = Find(id);
        c->rows.erase(c->rows.begin() + row);
    }
    void SetCellText(int id, int row, int column, std::string_view text) override {
        Row* r = FindRow(id, row);
        if (!r) return;
        // Grows the row to reach the column: setting column 3 of a one-cell row leaves cells 1 and
        // 2 empty.
        if (static_cast<int>(r->cells.size()) <= column) r->cells.resize(column + 1);
        r->cells[column] = text;
        // Raised on every call, even when the text does not change.
        m_events.ListItemChanged(id);
    }
    std::string CellText(int id, int row, int column) const override {
        const Row* r = const_cast<Peer*>(this)->FindRow(id, row);
        if (!r || column >= static_cast<int>(r->cells.size())) return {};
        return r->cells[column];
    }
    void SelectRow(int id, int row, bool selected) override {
        ControlState* c = Find(id);
        if (!c || !FindRow(id, row)) return;
        // A single-selection list drops the other rows before this one is selected, and
        // SetSelected reports each row that changes.
        if (selected && c->control->Has(fw::SingleSel)) {
            for (int other = 0; other < static_cast<int>(c->rows.size()); ++other) {
                if (other != row) SetSelected(id, other, false);
            }
        }
        SetSelected(id, row, selected);
    }
    bool IsRowSelected(int id, int row) const override {
        const Row* r = const_cast<Peer*>(this)->FindRow(id, row);
        return r && r->selected;
    }
    void EnsureRowVisible(int id, int row) override {
        if (ControlState* c = Find(id)) c->ensuredVisible = row;
    }
    void ClearComboItems(int id) override {
        if (ControlState* c = Find(id)) c->comboItems.clear();
    }
    void InsertComboItem(int id, int index, std::string_view text) override {
        ControlState* c = Find(id);
        if (!c) return;
        index = std::clamp(index, 0, static_cast<int>(c->comboItems.size()));
        c->comboItems.insert(c->comboItems.begin() + index, std::string(text));
    }
    int ComboItemCount(int id) const override {
        const ControlState* c = Find(id);
        return c ? static_cast<int>(c->comboItems.size()) : 0;
    }
    std::string ComboItem(int id, int index) const override {
        const ControlState* c = Find(id);
        if (!c || index < 0 || index >= static_cast<int>(c->comboItems.size())) return {};
        return c->comboItems[index];
    }
    void AppendSystemMenuItem(int command, std::string_view text) override {
        // Command 0 is a separator and is recorded as an empty item. Every command is also kept so
        // SystemCommand can check it.
        systemMenu.emplace_back(command == 0 ? std::string_view{} : text);
        m_systemCommands.push_back(command);
    }
    void SetIcon(int iconId) override { icon = iconId; }
    void SendLeftArrow() override {
        // Without a focused control nothing is recorded.
        if (FocusedId() == 0) return;
        if (ControlState* c = Find(FocusedId())) {
            c->synthesizedKeys.push_back("Left down");
            c->synthesizedKeys.push_back("Left up");
        }
    }

    void UpdateWindow() override {
        for (ControlState& c : m_controls) {
            // The first call records even an empty text. With text "a", two calls, then text "ab"
            // and another call, the control holds ["a", "ab"].
            if (c.paintedTexts.empty() || c.paintedTexts.back() != c.text) {
                c.paintedTexts.push_back(c.text);
            }
        }
    }

    bool HasSystemCommand(int command) const {
        return std::ranges::find(m_systemCommands, command) != m_systemCommands.end();
    }

    // Sets one row's selection and reports it when it changed.
    void SetSelected(int id, int row, bool selected) {
        // No checks here: callers have already checked id and row with Find or FindRow.
        Row& r = Find(id)->rows[row];
        if (r.selected == selected) return;
        r.selected = selected;
        m_events.ListItemChanged(id);
    }

private:
    const fw::DialogTemplate& m_dialog;
    fw::WindowEvents& m_events;
    fw::FocusTracker m_focus;
    std::string m_caption;
    fw::ControlRegistry<ControlState> m_controls;
    std::vector<int> m_systemCommands;
};

namespace {

// ran is set when RunModalLoop starts the script; FailUnrun and the Session's end check it.
struct Script {
    std::function<void(Window&)> run;
    bool ran = false;
};

// Global state for the whole session: per-template modal and busy scripts, a FIFO of message box
// answers, and a record of every box shown.
struct State {
    std::map<int, Script> scripts;
    std::map<int, std::function<void(Window&)>> busyScripts;
    std::deque<int> answers;
    std::vector<MessageBoxRecord> boxes;
};
State gState;

// While the work runs on a thread of its own, as on the desktop, the busy script (if any)
// acts once, and what each tick changed counts as drawn.
class BusyLoop : public fw::BusyLoop {
public:
    explicit BusyLoop(Peer& peer) : m_peer(peer) {}

    // Each tick counts as a repaint. The busy script runs only on the first call of this loop, so
    // once per busy run.
    void HandleEvents(int timeoutMs) override {
        m_peer.UpdateWindow();
        if (!m_acted) {
            m_acted = true;
            auto script = gState.busyScripts.find(m_peer.Dialog().id);
            if (script != gState.busyScripts.end()) {
                // A copy, so the callable stays alive even if the script calls WhileBusy for its
                // own template.
                auto run = script->second;
                Window w(m_peer);
                run(w);
            }
        }
        std::unique_lock lock(m_mutex);
        // The predicate returns at once when Wake came before the wait, and ignores spurious
        // wake-ups. Otherwise the call returns after timeoutMs.
        m_woken.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_wake; });
        // Cleared under the lock, so each Wake ends at most one wait.
        m_wake = false;
    }

    // Called from the thread that does the work, hence the mutex around m_wake.
    void Wake() override {
        std::lock_guard lock(m_mutex);
        m_wake = true;
        m_woken.notify_all();
    }

private:
    Peer& m_peer;
    bool m_acted = false;
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_wake = false;
};

class Backend : public fw::Backend {
public:
    std::unique_ptr<fw::WindowPeer> CreateWindow(const fw::DialogTemplate& dialog, fw::WindowPeer*,
                                                 fw::WindowEvents& events) override {
        // The parent peer is ignored: windows here have no on-screen relation.
        return std::make_unique<Peer>(dialog, events);
    }

    void RunModalLoop(fw::WindowPeer& window) override {
        Peer& peer = static_cast<Peer&>(window);
        auto script = gState.scripts.find(peer.Dialog().id);
        if (script == gState.scripts.end()) {
            ADD_FAILURE() << "dialog " << peer.Dialog().id << " opened without a script";
            return;
        }
        // Marked before it runs, so a script that fails part way still counts as run.
        script->second.ran = true;
        // A copy: the script may replace itself while it runs.
        auto run = script->second.run;
        Window w(peer);
        run(w);
        // EndModalLoop only sets ended, and the script keeps running after it. A script that
        // returns without ending its window fails the test.
        if (!peer.ended) {
            ADD_FAILURE() << "dialog " << peer.Dialog().id << " was left open by its script";
        }
    }

    // Actions the script takes after this point fail through Usable.
    void EndModalLoop(fw::WindowPeer& window) override { static_cast<Peer&>(window).ended = true; }

    std::unique_ptr<fw::BusyLoop> StartBusyLoop(fw::WindowPeer& window) override {
        return std::make_unique<BusyLoop>(static_cast<Peer&>(window));
    }

    int ShowMessageBox(fw::WindowPeer* owner, std::string_view text, std::string_view title,
                       fw::MessageIcon icon, fw::MessageButtons buttons) override {
        int answer = IDOK;
        // Every box takes the next queued answer, OK boxes too: for an OK box followed by a Yes/No
        // box, queue {IDOK, IDYES}.
        if (!gState.answers.empty()) {
            answer = gState.answers.front();
            gState.answers.pop_front();
        } else if (buttons != fw::MessageButtons::Ok) {
            ADD_FAILURE() << "no answer queued for the Yes/No box: " << sjis::ToUtf8(text);
            answer = fw::IDNO;
        }
        // A queued answer that does not fit fails the test but is still returned and recorded,
        // e.g. IDYES for an OK box.
        const bool fits = buttons == fw::MessageButtons::Ok
                              ? answer == IDOK
                              : answer == fw::IDYES || answer == fw::IDNO;
        if (!fits) ADD_FAILURE() << "answer " << answer << " does not fit the box's buttons";
        gState.boxes.push_back({std::string(text), std::string(title), icon, buttons, answer,
                                owner ? static_cast<Peer*>(owner)->Dialog().id : 0});
        // The box takes the keyboard focus while it is up and gives it back when it closes,
        // as on the desktop: the owner's focused control hears that it has the focus again.
        if (owner) {
            fw::FocusTracker& focus = static_cast<Peer*>(owner)->Focus();
            focus.Deactivated();
            focus.Activated();
        }
        return answer;
    }

    // Shift is never held, so code that asks about Shift always takes the unshifted path.
    bool IsShiftDown() const override { return false; }
};
Backend gBackend;

// Labels, group boxes, etched lines and icons refuse the focus; Focus fails the test for them.
bool CanTakeFocus(const fw::ControlTemplate& c) {
    switch (c.kind) {
        case ControlKind::Label:
        case ControlKind::GroupBox:
        case ControlKind::EtchedLine:
        case ControlKind::Icon:
            return false;
        default:
            return true;
    }
}

}  // namespace

int Window::TemplateId() const {
    return m_peer->Dialog().id;
}
bool Window::IsOpen() const {
    return !m_peer->ended;
}
std::string Window::Caption() const {
    return m_peer->Caption();
}
std::string Window::Text(int id) const {
    return m_peer->Text(id);
}
bool Window::IsEnabled(int id) const {
    return m_peer->IsEnabled(id);
}
bool Window::IsChecked(int id) const {
    return m_peer->IsChecked(id);
}
int Window::Focused() const {
    return m_peer->FocusedId();
}

std::size_t Window::Limit(int id) const {
    const ControlState* c = m_peer->Find(id);
    return c ? c->limit : 0;
}

std::vector<std::vector<std::string>> Window::Rows(int id) const {
    std::vector<std::vector<std::string>> rows;
    if (const ControlState* c = m_peer->Find(id)) {
        // Rows are padded to the column count, at least one: with 3 columns, a row holding one
        // cell comes back as three, the last two empty. Longer rows are kept whole.
        const std::size_t columns = std::max<std::size_t>(c->columns.size(), 1);
        for (const Row& row : c->rows) {
            std::vector<std::string> cells = row.cells;
            cells.resize(std::max(columns, cells.size()));
            rows.push_back(std::move(cells));
        }
    }
    return rows;
}

std::vector<int> Window::SelectedRows(int id) const {
    std::vector<int> rows;
    if (const ControlState* c = m_peer->Find(id)) {
        for (int i = 0; i < static_cast<int>(c->rows.size()); ++i) {
            if (c->rows[i].selected) rows.push_back(i);
        }
    }
    return rows;
}

std::vector<std::string> Window::Columns(int id) const {
    const ControlState* c = m_peer->Find(id);
    return c ? c->columns : std::vector<std::string>{};
}

unsigned Window::ListExtendedStyle(int id) const {
    const ControlState* c = m_peer->Find(id);
    return c ? c->extendedStyle : 0;
}

std::vector<std::string> Window::ComboItems(int id) const {
    const ControlState* c = m_peer->Find(id);
    return c ? c->comboItems : std::vector<std::string>{};
}

std::vector<std::string> Window::SystemMenuItems() const {
    return m_peer->systemMenu;
}
int Window::Icon() const {
    return m_peer->icon;
}

std::vector<std::string> Window::SynthesizedKeys(int id) const {
    const ControlState* c = m_peer->Find(id);
    return c ? c->synthesizedKeys : std::vector<std::string>{};
}

std::vector<std::string> Window::PaintedTexts(int id) const {
    const ControlState* c = m_peer->Find(id);
    return c ? c->paintedTexts : std::vector<std::string>{};
}

int Window::LastEnsuredVisible(int id) const {
    const ControlState* c = m_peer->Find(id);
    return c ? c->ensuredVisible : -1;
}

namespace {

// Guards every action: the window must be open and, for a control, have it.
bool Usable(const Peer& peer, const char* action) {
    if (!peer.ended) return true;
    ADD_FAILURE() << action << " on dialog " << peer.Dialog().id << " after it closed";
    return false;
}

}  // namespace

void Window::Focus(int id) {
    if (!Usable(*m_peer, "Focus")) return;
    ControlState* c = m_peer->Find(id);
    if (!c) return;
    if (!CanTakeFocus(*c->control)) {
        ADD_FAILURE() << "control " << id << " cannot take the focus";
        return;
    }
    // A disabled control ignores the click without failing the test.
    if (c->enabled) m_peer->SetFocus(id);
}

void Window::Type(int id, std::string_view text) {
    if (!Usable(*m_peer, "Type")) return;
    ControlState* c = m_peer->Find(id);
    if (!c) return;
    // Only edit boxes and combo boxes accept typing.
    const bool editable =
        c->control->kind == ControlKind::Edit || c->control->kind == ControlKind::ComboBox;
    if (!editable || !c->enabled) {
        ADD_FAILURE() << "control " << id << " cannot be typed into";
        return;
    }
    // The focus moves first, so focus notifications run before any change event.
    m_peer->SetFocus(id);
    std::string typed = c->control->Has(fw::Multiline) ? fw::WithCrLf(text) : std::string(text);
    // Only the part that FittingInsertion keeps for the current length and limit is appended. If
    // it keeps 2 of 4 bytes, 2 are appended and TextCut reports 2.
    const std::size_t fits = fw::FittingInsertion(c->text.size(), typed, c->limit).size();
    const std::size_t dropped = typed.size() - fits;
    typed.resize(fits);
    if (!typed.empty()) {
        c->text += typed;
        m_peer->Events().EditChanged(id);
    }
    // Reported after EditChanged, and even when nothing fit.
    if (dropped > 0) m_peer->Events().TextCut(id, dropped);
}

void Window::ClearText(int id) {
    if (!Usable(*m_peer, "ClearText")) return;
    ControlState* c = m_peer->Find(id);
    if (!c || !c->enabled) return;
    // The focus moves even when the box is already empty; only a real change raises EditChanged.
    m_peer->SetFocus(id);
    if (c->text.empty()) return;
    c->text.clear();
    m_peer->Events().EditChanged(id);
}

void Window::Click(int id) {
    if (!Usable(*m_peer, "Click")) return;
    ControlState* c = m_peer->Find(id);
    if (!c) return;
    const ControlKind kind = c->control->kind;
    if (kind != ControlKind::PushButton && kind != ControlKind::DefPushButton &&
        kind != ControlKind::CheckBox) {
        ADD_FAILURE() << "control " << id << " is not a button";
        return;
    }
    if (!c->enabled) return;
    m_peer->SetFocus(id);
    // The check box flips before ControlClicked, so the handler reads the new state.
    if (kind == ControlKind::CheckBox) c->checked = !c->checked;
    m_peer->Events().ControlClicked(id);
}

void Window::PressEnter() {
    if (!Usable(*m_peer, "PressEnter")) return;
    // A true result means the window's own key handling took Enter, and the focused box never sees
    // it.
    if (m_peer->Events().KeyPressed(fw::Key::Enter, false)) return;
    // The focused multi-line box takes Enter itself.
    const int id = m_peer->FocusedId();
    ControlState* c = id == 0 ? nullptr : m_peer->Find(id);
    if (c && c->control->Has(fw::Multiline)) Type(id, "\r\n");
}

void Window::PressEscape() {
    if (Usable(*m_peer, "PressEscape")) m_peer->Events().KeyPressed(fw::Key::Escape, false);
}

void Window::PressTab(bool shift) {
    if (Usable(*m_peer, "PressTab")) m_peer->Events().KeyPressed(fw::Key::Tab, shift);
}

void Window::PressMnemonic(char c) {
    if (Usable(*m_peer, "PressMnemonic")) m_peer->Events().MnemonicPressed(c);
}

void Window::SelectRow(int id, int row) {
    if (!Usable(*m_peer, "SelectRow")) return;
    ControlState* c = m_peer->Find(id);
    if (!c || !c->enabled) return;
    if (row != -1 && !m_peer->FindRow(id, row)) return;
    m_peer->SetFocus(id);
    // Like a plain click: every other row is dropped first, then the clicked row is selected, each
    // change reported. A row of -1 leaves nothing selected.
    for (int other = 0; other < static_cast<int>(c->rows.size()); ++other) {
        if (other != row) m_peer->SetSelected(id, other, false);
    }
    if (row != -1) m_peer->SetSelected(id, row, true);
}

void Window::SelectRows(int id, std::initializer_list<int> rows) {
    if (rows.size() == 0) return;
    // The first row is a plain click, which clears any earlier selection; the rest are added as
    // Ctrl+clicks.
    SelectRow(id, *rows.begin());
    ControlState* c = m_peer->Find(id);
    // In a single-selection list only the first row counts.
    if (!c || c->control->Has(fw::SingleSel)) return;
    for (int row : rows) {
        if (m_peer->FindRow(id, row)) m_peer->SetSelected(id, row, true);
    }
}

void Window::DoubleClickRow(int id, int row) {
    SelectRow(id, row);
    // Checked again because the selection's notifications run handlers that may end the window or
    // disable the list. If the window ended, the double-click fails the test.
    if (Usable(*m_peer, "DoubleClickRow") && IsEnabled(id)) m_peer->Events().ListDoubleClicked(id);
}

void Window::ChooseComboItem(int id, int index) {
    if (!Usable(*m_peer, "ChooseComboItem")) return;
    ControlState* c = m_peer->Find(id);
    if (!c || !c->enabled) return;
    if (index < 0 || index >= static_cast<int>(c->comboItems.size())) {
        ADD_FAILURE() << "combo box " << id << " has no item " << index;
        return;
    }
    m_peer->SetFocus(id);
    // Apart from the focus move, no event is raised: only the text changes.
    c->text = c->comboItems[index];
}

void Window::ChooseMenu(int command) {
    if (!Usable(*m_peer, "ChooseMenu")) return;
    const fw::MenuTemplate* menu = fw::FindMenu(m_peer->Dialog().menu);
    // The command must appear in the menu of the dialog's template.
    if (!menu || !menu->HasCommand(command)) {
        ADD_FAILURE() << "dialog " << TemplateId() << " has no menu command " << command;
        return;
    }
    m_peer->Events().MenuChosen(command);
}

void Window::SystemCommand(int command) {
    if (!Usable(*m_peer, "SystemCommand")) return;
    if (!m_peer->Dialog().Has(fw::SysMenu) ||
        ((command & 0xFFF0) != SC_CLOSE && !m_peer->HasSystemCommand(command))) {
        ADD_FAILURE() << "dialog " << TemplateId() << " has no system command " << command;
        return;
    }
    m_peer->Events().SystemCommand(command);
}

void Window::SwitchAwayAndBack() {
    if (!Usable(*m_peer, "SwitchAwayAndBack")) return;
    // The same focus round trip a message box makes in ShowMessageBox.
    m_peer->Focus().Deactivated();
    m_peer->Focus().Activated();
}

void Window::PressCloseBox() {
    if (Usable(*m_peer, "PressCloseBox")) m_peer->Events().CloseRequested();
}

// A script that never ran means the test did not drive the window it meant to.
void FailUnrun(int templateId, const Script& script) {
    if (!script.ran) ADD_FAILURE() << "the script for dialog " << templateId << " never ran";
}

void OnOpen(int templateId, std::function<void(Window&)> script) {
    auto [it, added] = gState.scripts.try_emplace(templateId);
    // Replacing a script that never ran fails the test. The new Script starts with ran false.
    if (!added) FailUnrun(templateId, it->second);
    it->second = Script{std::move(script)};
}

void NeverOpens(int templateId) {
    OnOpen(templateId, [templateId](Window& w) {
        ADD_FAILURE() << "dialog " << templateId << " opened";
        // Pressing the close box gives the window's handlers a chance to end the modal run after
        // the failure.
        w.PressCloseBox();
    });
    // Counted as run up front, so not opening does not fail at the end of the session.
    gState.scripts[templateId].ran = true;
}

void WhileBusy(int templateId, std::function<void(Window&)> script) {
    // Replaces any earlier busy script silently; busy scripts are not checked at the session's
    // end.
    gState.busyScripts[templateId] = std::move(script);
}

void AnswerMessageBoxes(std::initializer_list<int> answers) {
    gState.answers.insert(gState.answers.end(), answers);
}

const std::vector<MessageBoxRecord>& MessageBoxes() {
    return gState.boxes;
}

Session::Session(const fw::ResourceTable& resources) {
    // gState is global, so only one Session can be active at a time; any state left by an earlier
    // test is discarded here.
    gState = State{};
    fw::SetBackend(&gBackend);
    fw::SetResources(&resources);
}

Session::~Session() {
    if (!gState.answers.empty()) {
        ADD_FAILURE() << gState.answers.size() << " message box answer(s) left unused";
    }
    // Each script that never ran fails the test before the state is cleared and the backend and
    // resources are removed.
    for (const auto& [templateId, script] : gState.scripts) FailUnrun(templateId, script);
    gState = State{};
    fw::SetResources(nullptr);
    fw::SetBackend(nullptr);
}

}  // namespace headless
