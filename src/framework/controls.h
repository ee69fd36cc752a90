// Small handles on one control of an open window, addressed by its template id. They are
// cheap to make and hold nothing but the window and the id: make one where it is used.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/backend.h"

namespace fw {

class Control {
public:
    Control(WindowPeer& window, int id) : m_window(&window), m_id(id) {}

    int Id() const { return m_id; }
    std::string Text() const { return m_window->Text(m_id); }
    void SetText(std::string_view text) { m_window->SetText(m_id, text); }
    void Enable(bool enabled = true) { m_window->Enable(m_id, enabled); }
    bool IsEnabled() const { return m_window->IsEnabled(m_id); }
    // Moves the keyboard focus here; the focus notifications run before this returns.
    void Focus() { m_window->SetFocus(m_id); }

protected:
    WindowPeer* m_window;
    int m_id;
};

// Push button or check box.
class Button : public Control {
public:
    using Control::Control;
    bool IsChecked() const { return m_window->IsChecked(m_id); }
    void SetCheck(bool checked) { m_window->SetCheck(m_id, checked); }
};

// Edit box; Text() of a multi-line box holds line breaks as CR LF.
class Edit : public Control {
public:
    using Control::Control;
    // Bytes the user can type (0: no limit of our own). Texts the program sets are not cut.
    void SetLimit(std::size_t bytes) { m_window->SetTextLimit(m_id, bytes); }
};

// Drop-down combo box with an editable text (Text/SetText) and a list of items.
class ComboBox : public Control {
public:
    using Control::Control;
    void ResetContent() { m_window->ClearComboItems(m_id); }
    // Inserts at index (-1: at the end); returns the index. The sorted style does not reorder.
    int InsertString(int index, std::string_view text);
    int Count() const { return m_window->ComboItemCount(m_id); }
    std::string String(int index) const { return m_window->ComboItem(m_id, index); }
};

// Report-style list view.
class ListView : public Control {
public:
    using Control::Control;
    void SetExtendedStyle(unsigned styles) { m_window->SetListExtendedStyle(m_id, styles); }
    void InsertColumn(int column, std::string_view title, int widthPixels) {
        m_window->InsertColumn(m_id, column, title, widthPixels);
    }
    int ItemCount() const { return m_window->RowCount(m_id); }
    // Inserts a row at `row` (clamped to the end) with the first column's text; returns its
    // index.
    int InsertItem(int row, std::string_view text);
    void DeleteItem(int row) { m_window->DeleteRow(m_id, row); }
    void DeleteAllItems();
    void SetItemText(int row, int column, std::string_view text) {
        m_window->SetCellText(m_id, row, column, text);
    }
    std::string ItemText(int row, int column) const {
        return m_window->CellText(m_id, row, column);
    }
    bool IsSelected(int row) const { return m_window->IsRowSelected(m_id, row); }
    void Select(int row, bool selected = true) { m_window->SelectRow(m_id, row, selected); }
    // Selected rows, lowest first.
    std::vector<int> SelectedRows() const;
    // The lowest selected row, or -1.
    int FirstSelected() const;
    void EnsureVisible(int row) { m_window->EnsureRowVisible(m_id, row); }
};

}  // namespace fw
