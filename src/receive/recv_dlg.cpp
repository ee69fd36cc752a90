/*
 * Runs the receive-mode main window: a message table routes the Receive button and menu commands
 * to handlers, OnInitDialog fills the server, user and password boxes from the setup section of
 * setup.ini, and ShowProgress writes the status line and repaints it at once. OnReceive itself is
 * defined in receive_pipeline.cpp.
 */
#include "receive/recv_dlg.h"

#include "receive/recv_about_dlg.h"
#include "resources/resource.h"
#include "settings/log_file.h"
#include "settings/settings_file.h"

const fw::MessageTable<CRecvDlg> CRecvDlg::messages = {
    {Command, IDC_RECEIVE, Clicked, &CRecvDlg::OnReceive},
    {Command, ID_FILE_RECEIVE, Menu, &CRecvDlg::OnFileReceive},
    {Command, ID_FILE_EXIT, Menu, &CRecvDlg::OnFileExit},
    {Command, ID_SHOW_LOG, Menu, &CRecvDlg::OnToolsShowLog},
    {Command, ID_RECV_HELP_ABOUT, Menu, &CRecvDlg::OnHelpAbout},
    {Command, ID_CLEAR_LOG, Menu, &CRecvDlg::OnToolsClearLog},
};

CRecvDlg::CRecvDlg() : Dialog(IDD_RECV, messages) {}

CRecvDlg::~CRecvDlg() = default;

// Sets the typing limits only; OnInitDialog writes the boxes directly, not through these strings.
void CRecvDlg::DoDataExchange(fw::DataExchange& dx) {
    dx.Text(IDC_POP3_SERVER, m_strPop3, 256);
    dx.Text(IDC_PASSWORD, m_strPass, 100);
    dx.Text(IDC_USER, m_strUser, 200);
}

bool CRecvDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    const std::string settings = ModuleFilePath("setup.ini");
    // One buffer serves all three reads; each read overwrites it before its box is set.
    char value[PathCapacity];
    // Stored values go in whole, even past the typing limits.
    ReadSetting(settings.c_str(), "setup", "pop3", "", value, sizeof value);
    SetDlgItemText(IDC_POP3_SERVER, value);
    ReadSetting(settings.c_str(), "setup", "user", "", value, sizeof value);
    SetDlgItemText(IDC_USER, value);
    ReadSetting(settings.c_str(), "setup", "pass", "", value, sizeof value);
    SetDlgItemText(IDC_PASSWORD, value);
    return true;  // the focus goes to the Receive button, the first tab stop
}

void CRecvDlg::OnFileReceive() {
    OnReceive();
}

void CRecvDlg::OnFileExit() {
    fw::PostQuitMessage(1);
}

void CRecvDlg::OnToolsShowLog() {
    ShowLogFile("popmail.log");
}

void CRecvDlg::OnToolsClearLog() {
    // A log that cannot be re-created throws FileError; the framework reports it.
    ClearLogFile(ModuleFilePath("popmail.log").c_str());
    SetDlgItemText(IDC_RECV_STATUS, "ﾛｸﾞをｸﾘｱしました");
}

void CRecvDlg::OnHelpAbout() {
    CRecvAboutDlg about;
    about.DoModal();
}

// Called repeatedly while the run keeps the message loop busy, so UpdateWindow paints each text
// before the next step starts.
void CRecvDlg::ShowProgress(std::string_view text) {
    SetDlgItemText(IDC_RECV_STATUS, text);
    UpdateWindow();
}
