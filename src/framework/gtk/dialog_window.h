// One window built from a dialog template with GTK widgets at dialog-unit positions. It
// renders and reports raw events; the dialog manager's rules are the framework's.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "framework/backend.h"
#include "framework/control_registry.h"
#include "framework/focus_tracker.h"
#include "framework/gtk/dialog_units.h"

namespace gtkbackend {

class DialogWindow final : public fw::WindowPeer {
public:
    DialogWindow(const fw::DialogTemplate& dialog, DialogWindow* owner, fw::WindowEvents& events,
                 DialogUnits units);
    ~DialogWindow() override;

    GtkWindow* Widget() const { return m_window; }

    // The modal run: shows the window and runs a main loop of its own until EndModal.
    void RunModal();
    void EndModal();

    // fw::WindowPeer
    void SetCaption(std::string_view text) override;
    std::string Caption() const override;
    void SetText(int id, std::string_view text) override;
    std::string Text(int id) const override;
    void SetTextLimit(int id, std::size_t bytes) override;
    void Enable(int id, bool enabled) override;
    bool IsEnabled(int id) const override;
    void SetFocus(int id) override;
    int FocusedId() const override;
    void SetCheck(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void SetListExtendedStyle(int id, unsigned styles) override;
    void InsertColumn(int id, int column, std::string_view title, int widthPixels) override;
    int RowCount(int id) const override;
    void InsertRow(int id, int row, std::string_view firstColumn) override;
    void DeleteRow(int id, int row) override;
    void SetCellText(int id, int row, int column, std::string_view text) override;
    std::string CellText(int id, int row, int column) const override;
    void SelectRow(int id, int row, bool selected) override;
    bool IsRowSelected(int id, int row) const override;
    void EnsureRowVisible(int id, int row) override;
    void ClearComboItems(int id) override;
    void InsertComboItem(int id, int index, std::string_view text) override;
    int ComboItemCount(int id) const override;
    std::string ComboItem(int id, int index) const override;
    void AppendSystemMenuItem(int command, std::string_view text) override;
    void SetIcon(int iconId) override;
    void SendLeftArrow() override;
    void UpdateWindow() override;

private:
    // One control of the template. `widget` is what is placed in the window, `focus` the
    // widget that takes the keyboard focus and the text (the entry inside a combo box, the
    // text view inside its scrolled window, the tree view of a list).
    struct Control {
        const fw::ControlTemplate* layout;
        GtkWidget* widget;
        GtkWidget* focus;
        std::string text;        // labels, buttons, group boxes: the text as set, with "&"
        std::size_t limit = 0;   // edit boxes: bytes the user may type, 0 for no limit
        bool composing = false;  // an input method is composing in this box
    };

    // While a program call changes a control, the signals it raises are not user events.
    class Quiet {
    public:
        explicit Quiet(const DialogWindow& window) : m_window(window) { ++m_window.m_quiet; }
        ~Quiet() { --m_window.m_quiet; }

    private:
        const DialogWindow& m_window;
    };
    bool Reporting() const { return m_quiet == 0 && !m_closing; }

    void BuildMenuBar(GtkWidget* box, int menuId);
    void AddControl(GtkFixed* fixed, const fw::ControlTemplate& layout);
    // Names every box and list for assistive tools (see the definition).
    void NameInputs();
    Control MakeControl(const fw::ControlTemplate& layout);
    void ConnectControl(Control& control);
    void LimitTyping(Control& control);
    // The part of a UTF-8 insertion the box takes, as it will show; dropped: the Shift-JIS
    // bytes of it that did not fit.
    std::string Insertable(const Control& control, std::string_view utf8Insertion,
                           std::size_t& dropped) const;

    GtkListStore* ListStore(int id) const;
    GtkTreeView* TreeView(int id) const;
    int ControlIdOf(GtkWidget* widget) const;
    void ReportFocusMove();
    gboolean OnKeyPress(GdkEventKey* key);

    const fw::DialogTemplate& m_dialog;
    fw::WindowEvents& m_events;
    fw::FocusTracker m_focus;
    DialogUnits m_units;
    GtkWindow* m_window;
    fw::ControlRegistry<Control> m_controls;
    GMainLoop* m_loop = nullptr;
    bool m_ended = false;
    mutable int m_quiet = 0;
    bool m_closing = false;
};

// "&X" marks a mnemonic in the templates; GTK writes it "_X".
std::string MnemonicLabel(std::string_view sjisText);

}  // namespace gtkbackend
