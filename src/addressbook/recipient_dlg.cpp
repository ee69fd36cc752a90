/*
 * Fills a source list with the address book entries and lets the user move the selected one into
 * the To, Cc or Bcc list, by that list's button or by double-click into the list used last
 * (m_lastTarget). Each move takes the row out of the source list and adds its formatted entry text
 * as a row of the target list. After each move or selection change, UpdateButtons enables the
 * three move buttons only for a selected entry not yet in any target list, and enables OK once any
 * target list has a row. OK, or Enter, builds m_recipients from the three lists and closes.
 */
#include "addressbook/recipient_dlg.h"

#include "addressbook/address_book.h"
#include "recipients/recipient_line.h"

namespace {

// Slots are read as the compose window's destination list reads them.
constexpr std::size_t kSlotCapacity = 260;

enum Column { NameColumn = 0, AddressColumn = 1 };

constexpr int kTargetLists[] = {IDC_TO_LIST, IDC_CC_LIST, IDC_BCC_LIST};

}  // namespace

const fw::MessageTable<CRecipientDlg> CRecipientDlg::messages = {
    {Command, IDC_TO_BUTTON, Clicked, &CRecipientDlg::OnTo},
    {Command, IDC_CC_BUTTON, Clicked, &CRecipientDlg::OnCc},
    {Command, IDC_BCC_BUTTON, Clicked, &CRecipientDlg::OnBcc},
    {Command, IDC_PICKER_OK, Clicked, &CRecipientDlg::BuildRecipientLine},
    {Command, IDC_SOURCE_LIST, ItemChanged, &CRecipientDlg::UpdateButtons},
    {Command, IDC_SOURCE_LIST, DoubleClick, &CRecipientDlg::OnDblclkSource},
};

bool CRecipientDlg::PreTranslateMessage(const fw::Message& message) {
    // Enter builds the line wherever the focus is, even while OK is disabled.
    if (message.IsKeyDown(fw::Key::Enter)) {
        BuildRecipientLine();
        return true;
    }
    return Dialog::PreTranslateMessage(message);
}

bool CRecipientDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // A target list has a single column; each row holds one formatted entry text, which CanChoose
    // and Entries read back from column 0.
    for (int id : kTargetLists) {
        fw::ListView target = GetListView(id);
        target.InsertColumn(0, "TO", 120);
        target.SetExtendedStyle(fw::FullRowSelect | fw::TwoClickActivate);
    }
    fw::ListView source = GetListView(IDC_SOURCE_LIST);
    source.SetExtendedStyle(fw::FullRowSelect | fw::TwoClickActivate);
    source.InsertColumn(NameColumn, "名前", 80);
    source.InsertColumn(AddressColumn, "ﾒｰﾙｱﾄﾞﾚｽ", 180);
    // Rows are appended, so the source list keeps the order in which LoadAddressBook returns the
    // entries.
    for (const AddressEntry& entry : LoadAddressBook(kSlotCapacity, NameRule::EmptyName)) {
        const int row = source.InsertItem(source.ItemCount(), entry.name);
        source.SetItemText(row, AddressColumn, entry.address);
    }
    // Until a button is pressed, a double-click moves the entry into To.
    m_lastTarget = IDC_TO_LIST;
    UpdateButtons();
    return true;
}

std::string CRecipientDlg::SelectedEntryText() {
    fw::ListView source = GetListView(IDC_SOURCE_LIST);
    const int row = source.FirstSelected();
    if (row < 0) return {};
    return FormatEntryText({source.ItemText(row, NameColumn), source.ItemText(row, AddressColumn)});
}

bool CRecipientDlg::CanChoose() {
    const std::string text = SelectedEntryText();
    // With nothing selected, SelectedEntryText gives the empty text, so no move is possible.
    if (text.empty()) return false;
    for (int id : kTargetLists) {
        fw::ListView target = GetListView(id);
        // An entry whose text already sits in any of the three lists cannot be chosen again, even
        // when another source row has the same name and address.
        for (int row = 0; row < target.ItemCount(); ++row) {
            if (target.ItemText(row, 0) == text) return false;
        }
    }
    return true;
}

void CRecipientDlg::UpdateButtons() {
    const bool canChoose = CanChoose();
    GetButton(IDC_TO_BUTTON).Enable(canChoose);
    GetButton(IDC_CC_BUTTON).Enable(canChoose);
    GetButton(IDC_BCC_BUTTON).Enable(canChoose);
    bool anyTarget = false;
    // OK needs at least one row in any target list; the source list does not count.
    for (int id : kTargetLists) anyTarget = anyTarget || GetListView(id).ItemCount() > 0;
    GetButton(IDC_PICKER_OK).Enable(anyTarget);
}

void CRecipientDlg::MoveToTarget(int targetList) {
    fw::ListView target = GetListView(targetList);
    // The text is read while the source row is still selected; it must come before the deletion
    // below, which removes that row.
    target.InsertItem(target.ItemCount(), SelectedEntryText());
    m_lastTarget = targetList;
    fw::ListView source = GetListView(IDC_SOURCE_LIST);
    // Once the row is gone, nothing is selected, so UpdateButtons below disables the three move
    // buttons.
    source.DeleteItem(source.FirstSelected());
    const int focused = FocusedId();
    UpdateButtons();
    // The button just pressed is disabled now that nothing is selected; the keyboard goes
    // back to the list rather than nowhere.
    if (focused != 0 && !GetItem(focused).IsEnabled()) source.Focus();
}

void CRecipientDlg::OnDblclkSource() {
    // A double-click on empty space has already cleared the selection, so CanChoose refuses and
    // nothing moves.
    if (CanChoose()) MoveToTarget(m_lastTarget);
}

std::vector<std::string> CRecipientDlg::Entries(int targetList) {
    fw::ListView target = GetListView(targetList);
    std::vector<std::string> entries;
    for (int row = 0; row < target.ItemCount(); ++row) entries.push_back(target.ItemText(row, 0));
    return entries;
}

void CRecipientDlg::BuildRecipientLine() {
    // Each list contributes its entries top to bottom, and m_recipients is set before the window
    // closes so the caller can read it.
    m_recipients =
        FormatRecipientLine(Entries(IDC_TO_LIST), Entries(IDC_CC_LIST), Entries(IDC_BCC_LIST));
    Dialog::OnOK();
}
