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
    Control(WindowPeer& window, int id) : window_(&window), id_(id) {}

    int Id() const { return id_; }
    std::string Text() const { return window_->Text(id_); }
    void SetText(std::string_view text) { window_->SetText(id_, text); }
    void Enable(bool enabled = true) { window_->Enable(id_, enabled); }
    bool IsEnabled() const { return window_->IsEnabled(id_); }
    // Moves the keyboard focus here; the focus notifications run before this returns.
    void Focus() { window_->SetFocus(id_); }

protected:
    WindowPeer* window_;
    int id_;
};

// Push button or check box.
class Button : public Control {
public:
    using Control::Control;
    bool IsChecked() const { return window_->IsChecked(id_); }
    void SetCheck(bool checked) { window_->SetCheck(id_, checked); }
};

// Edit box; Text() of a multi-line box holds line breaks as CR LF.
class Edit : public Control {
public:
    using Control::Control;
    // Bytes the user can type (0: no limit of our own). Texts the program sets are not cut.
    void SetLimit(std::size_t bytes) { window_->SetTextLimit(id_, bytes); }
};

// Drop-down combo box with an editable text (Text/SetText) and a list of items.
class ComboBox : public Control {
public:
    using Control::Control;
    void ResetContent() { window_->ClearComboItems(id_); }
    // Inserts at index (-1: at the end); returns the index. The sorted style does not reorder.
    int InsertString(int index, std::string_view text);
    int Count() const { return window_->ComboItemCount(id_); }
    std::string String(int index) const { return window_->ComboItem(id_, index); }
};

// Report-style list view.
class ListView : public Control {
public:
    using Control::Control;
    void SetExtendedStyle(unsigned styles) { window_->SetListExtendedStyle(id_, styles); }
    void InsertColumn(int column, std::string_view title, int widthPixels) {
        window_->InsertColumn(id_, column, title, widthPixels);
    }
    int ItemCount() const { return window_->RowCount(id_); }
    // Inserts a row at `row` (clamped to the end) with the first column's text; returns its
    // index.
    int InsertItem(int row, std::string_view text);
    void DeleteItem(int row) { window_->DeleteRow(id_, row); }
    void DeleteAllItems();
    void SetItemText(int row, int column, std::string_view text) {
        window_->SetCellText(id_, row, column, text);
    }
    std::string ItemText(int row, int column) const { return window_->CellText(id_, row, column); }
    bool IsSelected(int row) const { return window_->IsRowSelected(id_, row); }
    void Select(int row, bool selected = true) { window_->SelectRow(id_, row, selected); }
    // Selected rows, lowest first.
    std::vector<int> SelectedRows() const;
    // The lowest selected row, or -1.
    int FirstSelected() const;
    void EnsureVisible(int row) { window_->EnsureRowVisible(id_, row); }
};

}  // namespace fw
