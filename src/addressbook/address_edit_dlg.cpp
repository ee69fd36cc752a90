#include "addressbook/address_edit_dlg.h"

#include "text/sjis.h"

namespace {

constexpr std::size_t kNameLimit = 100;
constexpr std::size_t kAddressLimit = 50;

}  // namespace

void CAddressEditDlg::DoDataExchange(fw::DataExchange& dx) {
    dx.Text(IDC_EDIT_NAME, m_editName, kNameLimit);
    dx.Text(IDC_EDIT_ADDRESS, m_editAddress, kAddressLimit);
}

bool CAddressEditDlg::PreTranslateMessage(const fw::Message& message) {
    // Enter anywhere, even on the Cancel button, confirms the entry.
    if (message.IsKeyDown(fw::Key::Enter)) {
        OnOK();
        return true;
    }
    return Dialog::PreTranslateMessage(message);
}

bool CAddressEditDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    if (!m_entry[1].empty()) {
        SetDlgItemText(IDC_EDIT_NAME, m_entry[0]);
        SetDlgItemText(IDC_EDIT_ADDRESS, m_entry[1]);
        SetCaption("編集");
    } else {
        SetCaption("追加");
    }
    return true;
}

void CAddressEditDlg::OnOK() {
    const std::string address = GetDlgItemText(IDC_EDIT_ADDRESS);
    if (!sjis::Contains(address, '@')) {
        MessageBox("正しいﾒｰﾙｱﾄﾞﾚｽを入力してください。", "ﾒｰﾙｱﾄﾞﾚｽのｴﾗｰ",
                   fw::MessageIcon::Exclamation);
        GetEdit(IDC_EDIT_ADDRESS).Focus();
        return;
    }
    // The limits are checked before m_entry changes: an over-long text read from the file
    // keeps the window open, and a later Cancel must still hand back the caller's entry.
    if (!UpdateData(true)) return;
    m_entry[0] = m_editName;
    m_entry[1] = sjis::ToLower(m_editAddress);
    EndDialog(IDOK);
}
