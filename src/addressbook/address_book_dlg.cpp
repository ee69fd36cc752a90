/*
 * Edits the address book in a two-column list and writes it back when OK is pressed. OnInitDialog
 * fills the list from the stored slots and records, in m_shown, each entry's stored text together
 * with what the list actually shows for it. The buttons change only the list rows, and each of
 * them calls UpdateButtons afterwards. OnOK matches each row against m_shown by its shown name and
 * address, so an unchanged entry keeps its stored bytes even after it has been moved, and then
 * saves every row in list order.
 */
#include "addressbook/address_book_dlg.h"

#include <vector>

#include "addressbook/address_book.h"
#include "addressbook/address_edit_dlg.h"

namespace {

// Slots of up to 519 bytes, as an earlier version may have stored them.
constexpr std::size_t kSlotCapacity = 520;

// Column indices shared by InsertColumn, SetItemText and ItemText.
enum Column { NameColumn = 0, AddressColumn = 1 };

}  // namespace

// A double-click on the list is routed to OnEdit, which adds an entry when no row is selected.
const fw::MessageTable<CAddressBookDlg> CAddressBookDlg::messages = {
    {Command, IDC_ADD, Clicked, &CAddressBookDlg::OnAdd},
    {Command, IDC_EDIT, Clicked, &CAddressBookDlg::OnEdit},
    {Command, IDC_DELETE, Clicked, &CAddressBookDlg::OnDelete},
    {Command, IDC_UP, Clicked, &CAddressBookDlg::OnUp},
    {Command, IDC_DOWN, Clicked, &CAddressBookDlg::OnDown},
    {Command, IDC_ADDRESS_LIST, ItemChanged, &CAddressBookDlg::OnItemChangedList},
    {Command, IDC_ADDRESS_LIST, DoubleClick, &CAddressBookDlg::OnEdit},
};

bool CAddressBookDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    fw::ListView list = GetListView(IDC_ADDRESS_LIST);
    list.SetExtendedStyle(fw::FullRowSelect | fw::TwoClickActivate);
    list.InsertColumn(NameColumn, "名前", 80);
    list.InsertColumn(AddressColumn, "ﾒｰﾙｱﾄﾞﾚｽ", 140);
    m_shown.clear();
    for (const StoredAddress& stored :
         LoadStoredAddresses(kSlotCapacity, NameRule::LocalPartName)) {
        const int row = list.InsertItem(list.ItemCount(), stored.entry.name);
        list.SetItemText(row, AddressColumn, stored.entry.address);
        // The name and address are read back from the list, so any bytes it could not show are
        // visible by comparing them with the parsed entry.
        ShownEntry shown{stored.text, list.ItemText(row, NameColumn),
                         list.ItemText(row, AddressColumn)};
        // An entry the list shows as it is goes back in the stored form; only one whose bytes
        // the list could not show keeps its text.
        if (shown.name == stored.entry.name && shown.address == stored.entry.address)
            shown.text = FormatEntryText(stored.entry);
        m_shown.push_back(std::move(shown));
    }
    UpdateButtons();
    return true;
}

void CAddressBookDlg::OnOK() {
    fw::ListView list = GetListView(IDC_ADDRESS_LIST);
    std::vector<std::string> texts;
    // Each remembered entry can be claimed only once, so two identical rows take two different
    // remembered texts instead of sharing one.
    std::vector<bool> taken(m_shown.size());
    for (int row = 0; row < list.ItemCount(); ++row) {
        const AddressEntry entry{list.ItemText(row, NameColumn), list.ItemText(row, AddressColumn)};
        std::string text = FormatEntryText(entry);
        for (std::size_t i = 0; i < m_shown.size(); ++i) {
            if (taken[i] || m_shown[i].name != entry.name || m_shown[i].address != entry.address)
                continue;
            taken[i] = true;
            // Rows with no match, such as new or edited ones, keep the text formatted from what
            // the list shows.
            text = m_shown[i].text;
            break;
        }
        texts.push_back(std::move(text));
    }
    SaveEntryTexts(texts);
    Dialog::OnOK();
}

bool CAddressBookDlg::EditEntry(std::string& name, std::string& address) {
    CAddressEditDlg editor;
    editor.m_entry = {name, address};
    editor.DoModal();
    name = editor.m_entry[0];
    address = editor.m_entry[1];
    // The entry counts as made only when the address is not empty.
    return !address.empty();
}

void CAddressBookDlg::InsertEntryAtTop(const std::string& name, const std::string& address) {
    fw::ListView list = GetListView(IDC_ADDRESS_LIST);
    // New entries go in at the top of the list.
    list.InsertItem(0, name);
    list.SetItemText(0, AddressColumn, address);
}

void CAddressBookDlg::OnAdd() {
    std::string name, address;
    if (EditEntry(name, address)) InsertEntryAtTop(name, address);
    UpdateButtons();
}

void CAddressBookDlg::OnEdit() {
    fw::ListView list = GetListView(IDC_ADDRESS_LIST);
    const int row = list.FirstSelected();
    if (row < 0) {
        // A double-click on empty space adds an entry, but like Add only below the hundredth
        // row: slots beyond it are never read back.
        if (list.ItemCount() < AddressSlotCount) OnAdd();
        return;
    }
    std::string name = list.ItemText(row, NameColumn);
    std::string address = list.ItemText(row, AddressColumn);
    // The return value is ignored here; whatever the editor leaves is written back into the row.
    EditEntry(name, address);
    list.SetItemText(row, NameColumn, name);
    list.SetItemText(row, AddressColumn, address);
}

void CAddressBookDlg::OnDelete() {
    const int answer =
        MessageBox("選択された登録データを削除します。よろしいですか？", "データの削除",
                   fw::MessageIcon::Question, fw::MessageButtons::YesNo);
    if (answer != fw::IDYES) return;
    fw::ListView list = GetListView(IDC_ADDRESS_LIST);
    // FirstSelected is asked again after each deletion because the indices of the remaining rows
    // shift.
    for (int row = list.FirstSelected(); row >= 0; row = list.FirstSelected()) {
        list.DeleteItem(row);
    }
    UpdateButtons();
}

// Up and Down move the neighbour rather than the selected row, so the selection stays put
// on the entry that the user is moving.
void CAddressBookDlg::OnUp() {
    fw::ListView list = GetListView(IDC_ADDRESS_LIST);
    const int row = list.FirstSelected();
    // A row below 1 means either nothing is selected or the top row is selected.
    if (row < 1) return;
    MoveRow(row - 1, row);
    list.EnsureVisible(row - 1);
    UpdateButtons();
}

void CAddressBookDlg::OnDown() {
    fw::ListView list = GetListView(IDC_ADDRESS_LIST);
    const int row = list.FirstSelected();
    if (row < 0 || row + 1 >= list.ItemCount()) return;
    MoveRow(row + 1, row);
    list.EnsureVisible(row + 1);
    UpdateButtons();
}

void CAddressBookDlg::MoveRow(int from, int to) {
    fw::ListView list = GetListView(IDC_ADDRESS_LIST);
    const std::string name = list.ItemText(from, NameColumn);
    const std::string address = list.ItemText(from, AddressColumn);
    // For row 3 moving up, MoveRow(2, 3) deletes the neighbour at row 2, which slides the selected
    // row to index 2, and then reinserts the neighbour at row 3.
    list.DeleteItem(from);
    list.InsertItem(to, name);
    list.SetItemText(to, AddressColumn, address);
}

void CAddressBookDlg::OnItemChangedList() {
    UpdateButtons();
}

void CAddressBookDlg::UpdateButtons() {
    fw::ListView list = GetListView(IDC_ADDRESS_LIST);
    const int count = list.ItemCount();
    const int selected = list.FirstSelected();
    GetButton(IDC_EDIT).Enable(selected >= 0);
    GetButton(IDC_DELETE).Enable(selected >= 0);
    // Add stops at 100 rows because only that many slots are saved.
    GetButton(IDC_ADD).Enable(count < AddressSlotCount);
    GetButton(IDC_UP).Enable(selected > 0);
    GetButton(IDC_DOWN).Enable(selected >= 0 && selected + 1 < count);
}
