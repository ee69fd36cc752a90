#include "setup/setup_dlg.h"

#include "platform/executable_path.h"
#include "resources/resource.h"
#include "settings/settings_file.h"

namespace {

// The login keys came later: while they stay empty and absent, setup.ini stays as it was.
bool StoreLoginKey(const std::string& path, const char* key, const std::string& value) {
    if (value.empty() && !ReadProfileValue(path, "setup", key)) return true;
    return WriteSetting(path.c_str(), "setup", key, value.c_str());
}

}  // namespace

CSetupDlg::CSetupDlg() : Dialog(IDD_SETUP) {}

bool CSetupDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    const std::string path = SettingsFilePath();
    char value[PathCapacity];
    ReadSetting(path.c_str(), "setup", "server", "", value, sizeof value);
    SetDlgItemText(IDC_SERVER, value);
    ReadSetting(path.c_str(), "setup", "from", "", value, sizeof value);
    SetDlgItemText(IDC_FROM, value);
    ReadSetting(path.c_str(), "setup", "smtpuser", "", value, sizeof value);
    SetDlgItemText(IDC_SMTP_USER, value);
    ReadSetting(path.c_str(), "setup", "smtppass", "", value, sizeof value);
    SetDlgItemText(IDC_SMTP_PASSWORD, value);
    // The first box, not OK (the first tab stop): a user who answers the first-run message
    // with Enter must not store empty settings with the next one.
    GetItem(IDC_SERVER).Focus();
    return false;
}

void CSetupDlg::OnOK() {
    // Both keys, every time, untrimmed: whether they are usable is checked at each send.
    const std::string path = SettingsFilePath();
    bool stored = WriteSetting(path.c_str(), "setup", "server", GetDlgItemText(IDC_SERVER).c_str());
    stored =
        WriteSetting(path.c_str(), "setup", "from", GetDlgItemText(IDC_FROM).c_str()) && stored;
    stored = StoreLoginKey(path, "smtpuser", GetDlgItemText(IDC_SMTP_USER)) && stored;
    stored = StoreLoginKey(path, "smtppass", GetDlgItemText(IDC_SMTP_PASSWORD)) && stored;
    if (!stored) {
        // The dialog stays open with what was typed, so nothing is lost.
        MessageBox("設定を保存できませんでした。\n" + PathText(path), "", fw::MessageIcon::Warning);
        return;
    }
    Dialog::OnOK();
}
