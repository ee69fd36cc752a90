// One window built from a dialog template as a real Windows dialog (modeless, run in the
// backend's own modal loop). It renders and reports raw events; the dialog manager's rules
// are the framework's.
#pragma once

#include <string>
#include <vector>

#include "framework/backend.h"
#include "framework/control_registry.h"
#include "framework/focus_tracker.h"
#include "framework/win32/windows_api.h"

namespace win32backend {

class DialogWindow final : public fw::WindowPeer {
public:
    DialogWindow(const fw::DialogTemplate& dialog, DialogWindow* owner, fw::WindowEvents& events,
                 int defaultIconId);
    ~DialogWindow() override;

    HWND Handle() const { return m_hwnd; }
    bool KeepsAbove() const { return m_keepAbove; }

    // Shows the window, disables its owner and handles messages until EndModal.
    void RunModal();
    void EndModal();

    // One message of the thread, whichever window it is for: Enter, Esc, Tab and Alt with a
    // letter go to the framework first; then focus moves are reported.
    static void Process(MSG& message);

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
    struct Control {
        const fw::ControlTemplate* layout;
        HWND hwnd;
        HWND edit;                  // edit boxes and a combo box's edit field; else nullptr
        std::string text;           // labels, buttons, group boxes: the text as set, with "&"
        std::size_t limit = 0;      // bytes the user may type, 0 for no limit
        wchar_t highSurrogate = 0;  // the first half of a character being typed
    };

    // While a program call changes a control, the notifications it raises are not user events.
    class Quiet {
    public:
        explicit Quiet(const DialogWindow& window) : m_window(window) { ++m_window.m_quiet; }
        ~Quiet() { --m_window.m_quiet; }

    private:
        const DialogWindow& m_window;
    };
    bool Reporting() const { return m_quiet == 0 && !m_closing; }

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR index, DWORD_PTR window);
    static DialogWindow* Owning(HWND hwnd);

    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnCommand(WPARAM wParam, LPARAM lParam);
    bool OnNotify(const NMHDR& header);
    // Keys the framework sees before the control does; true when it dealt with them.
    bool PreTranslate(const MSG& message);
    // Typing and pasting into an edit box, cut to its limit; true when the text went in
    // here (or was refused), false to leave the message to the box.
    bool TypeInto(Control& control, const std::wstring& typed);
    std::wstring Clipboard(const Control& control) const;

    void BuildMenuBar(int menuId);
    // Lays the window out again at dpi, as the dialog manager lays it out from the template:
    // the template's font at that size, each control at its place in dialog units of that
    // font, the client area the template's size.
    void LayOut(UINT dpi);
    // The frame's size around the template's client area at dpi.
    SIZE FrameSize(UINT dpi) const;
    void FitClientArea();
    RECT Pixels(int x, int y, int width, int height) const;
    HICON AddIcon(int iconId, int sizeMetric);
    void AddTooltip(const Control& control);
    void PlaceOverOwner();
    // Tells the focus tracker where the thread's focus is now.
    void ReportFocusMove();

    int ControlIdOf(HWND hwnd) const;
    std::wstring WindowText(HWND hwnd) const;

    const fw::DialogTemplate& m_dialog;
    fw::WindowEvents& m_events;
    fw::FocusTracker m_focus;
    HWND m_hwnd = nullptr;
    fw::ControlRegistry<Control> m_controls;
    std::vector<int> m_systemCommands;
    std::vector<HICON> m_icons;
    int m_iconId = 0;
    UINT m_dpi = USER_DEFAULT_SCREEN_DPI;  // the DPI the window is laid out for
    SIZE m_units{};                        // pixels of 4 horizontal and 8 vertical dialog units
    HFONT m_font = nullptr;                // the template's font made here, once the DPI changed
    HWND m_tooltip = nullptr;
    bool m_keepAbove = false;
    bool m_running = false;
    bool m_ended = false;
    mutable int m_quiet = 0;
    bool m_closing = false;
};

}  // namespace win32backend
