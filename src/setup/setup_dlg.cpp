#include "setup/setup_dlg.h"

#include "platform/executable_path.h"
#include "resources/resource.h"

namespace {

// Stored on every OK, untrimmed: whether the values are usable is checked at each send.
const BoxBinding kBindings[] = {
    {IDC_SERVER, setup_key::kServer},
    {IDC_FROM, setup_key::kFrom},
    {IDC_SMTP_USER, setup_key::kSmtpUser, /*keepAbsentWhenEmpty=*/true},
    {IDC_SMTP_PASSWORD, setup_key::kSmtpPassword, /*keepAbsentWhenEmpty=*/true},
};

}  // namespace

CSetupDlg::CSetupDlg() : BoundDialog(IDD_SETUP, kBindings) {}

bool CSetupDlg::OnInitDialog() {
    BoundDialog::OnInitDialog();
    LoadBoxes();
    // The first box, not OK (the first tab stop): a user who answers the first-run message
    // with Enter must not store empty settings with the next one.
    GetItem(IDC_SERVER).Focus();
    return false;
}

void CSetupDlg::OnOK() {
    if (!StoreBoxes()) {
        // The dialog stays open with what was typed, so nothing is lost.
        MessageBox("設定を保存できませんでした。\n" + PathText(SettingsFilePath()), "",
                   fw::MessageIcon::Warning);
        return;
    }
    BoundDialog::OnOK();
}
