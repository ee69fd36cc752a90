/*
 * Drives the receive-mode main window: a message table routes the Receive button and menu commands
 * to handlers, and a table pairing six boxes with setup keys goes to the BoundDialog base.
 * OnReceive packs the boxes into a ReceiveRequest and passes it to RunReceive through RunBusy,
 * with one RunProgress shared by the run, the status-line updates and the cancel.
 */
#include "receive/receive_dlg.h"

#include "platform/run_progress.h"
#include "receive/receive_about_dlg.h"
#include "receive/receive_run.h"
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

namespace {

// The run stores them when it starts (receive_run.h).
const BoxBinding kBindings[] = {
    {IDC_POP3_SERVER, setup_key::kPop3},  {IDC_USER, setup_key::kUser},
    {IDC_PASSWORD, setup_key::kPassword}, {IDC_DELETE_ON_SERVER, setup_key::kDeleteOnServer},
    {IDC_APOP, setup_key::kApop},         {IDC_NEW_ONLY, setup_key::kNewOnly},
};

}  // namespace

CRecvDlg::CRecvDlg() : BoundDialog(IDD_RECV, messages, kBindings) {}

CRecvDlg::~CRecvDlg() = default;

// Only the typing limits matter here: 256 for the server, 200 for the user and 100 for the
// password; OnReceive reads the boxes directly, not these strings.
void CRecvDlg::DoDataExchange(fw::DataExchange& dx) {
    dx.Text(IDC_POP3_SERVER, m_strPop3, 256);
    dx.Text(IDC_PASSWORD, m_strPass, 100);
    dx.Text(IDC_USER, m_strUser, 200);
}

bool CRecvDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    LoadBoxes();
    return true;  // the focus goes to the Receive button, the first tab stop
}

void CRecvDlg::OnReceive() {
    // The password goes as typed; RunReceive adds any APOP prefix itself.
    const ReceiveRequest request{BoxValue(IDC_POP3_SERVER),
                                 BoxValue(IDC_USER),
                                 BoxValue(IDC_PASSWORD),
                                 GetButton(IDC_APOP).IsChecked(),
                                 GetButton(IDC_DELETE_ON_SERVER).IsChecked(),
                                 GetButton(IDC_NEW_ONLY).IsChecked()};
    RunProgress progress;
    ReceiveOutcome outcome;
    // The three lambdas capture locals by reference, so RunBusy has to be done with them before
    // this function returns, and outcome is read only after it.
    RunBusy([&] { outcome = RunReceive(request, progress); },
            [&] {
                if (auto text = progress.TakeReport()) SetDlgItemText(IDC_RECV_STATUS, *text);
            },
            [&] { progress.Cancel(); });
    // The run's final status replaces whatever progress report was shown last.
    SetDlgItemText(IDC_RECV_STATUS, outcome.status);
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
