/*
 * Maps out-of-range positions into the list before telling the window, and answers row questions
 * by checking rows one index at a time.
 */
#include "framework/controls.h"

#include <algorithm>

namespace fw {

int ComboBox::InsertString(int index, std::string_view text) {
    const int count = Count();
    // -1 or any index past the end appends: with 3 items, index 7 becomes 3.
    if (index < 0 || index > count) index = count;
    m_window->InsertComboItem(m_id, index, text);
    return index;
}

int ListView::InsertItem(int row, std::string_view text) {
    // Unlike the combo box, a negative row inserts at the top.
    row = std::clamp(row, 0, ItemCount());
    m_window->InsertRow(m_id, row, text);
    return row;
}

void ListView::DeleteAllItems() {
    // Deleting from the last row down keeps each remaining row's index unchanged.
    for (int row = ItemCount() - 1; row >= 0; --row) m_window->DeleteRow(m_id, row);
}

std::vector<int> ListView::SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0, count = ItemCount(); row < count; ++row) {
        if (IsSelected(row)) rows.push_back(row);
    }
    return rows;
}

int ListView::FirstSelected() const {
    for (int row = 0, count = ItemCount(); row < count; ++row) {
        if (IsSelected(row)) return row;
    }
    return -1;
}

}  // namespace fw
