// The main window of receive mode: the POP3 settings, the three options (remembered in
// setup.ini), a status line and the
// Receive button, whose run fetches every waiting mail into popmail.log. Its menu also shows
// and clears that log.
#pragma once

#include <string>

#include "setup/bound_dialog.h"

class CRecvDlg : public BoundDialog {
public:
    CRecvDlg();
    ~CRecvDlg() override;

private:
    void DoDataExchange(fw::DataExchange& dx) override;
    bool OnInitDialog() override;

    void OnReceive();
    void OnFileReceive();
    void OnFileExit();
    void OnToolsShowLog();
    void OnToolsClearLog();
    void OnHelpAbout();

    static const fw::MessageTable<CRecvDlg> messages;

    // Only for the data exchange, which sets the typing limits when the window opens.
    std::string m_strPop3;
    std::string m_strPass;
    std::string m_strUser;
};
