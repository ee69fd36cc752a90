#include "settings/setup_dlg.h"

#include "resources/resource.h"
#include "settings/settings_file.h"

CSetupDlg::CSetupDlg() : Dialog(IDD_SETUP) {}

bool CSetupDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    const std::string path = SettingsFilePath();
    char value[PathCapacity];
    ReadSetting(path.c_str(), "setup", "server", "", value, sizeof value);
    SetDlgItemText(IDC_SERVER, value);
    ReadSetting(path.c_str(), "setup", "from", "", value, sizeof value);
    SetDlgItemText(IDC_FROM, value);
    return true;  // the focus goes to OK, the first tab stop
}

void CSetupDlg::OnOK() {
    // Both keys, every time, untrimmed: whether they are usable is checked at each send.
    const std::string path = SettingsFilePath();
    WriteSetting(path.c_str(), "setup", "server", GetDlgItemText(IDC_SERVER).c_str());
    WriteSetting(path.c_str(), "setup", "from", GetDlgItemText(IDC_FROM).c_str());
    Dialog::OnOK();
}
