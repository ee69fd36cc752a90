// The main window of receive mode: the POP3 settings, the two options, a status line and the
// Receive button, whose run fetches every waiting mail into popmail.log. Its menu also shows
// and clears that log.
#pragma once

#include <string>
#include <string_view>

#include "framework/dialog.h"

class CRecvDlg : public fw::Dialog {
public:
    CRecvDlg();
    ~CRecvDlg() override;

private:
    void DoDataExchange(fw::DataExchange& dx) override;
    bool OnInitDialog() override;

    // The receive run (receive_pipeline.cpp).
    void OnReceive();
    void OnFileReceive();
    void OnFileExit();
    void OnToolsShowLog();
    void OnToolsClearLog();
    void OnHelpAbout();

    // Sets the status line and draws it at once: the receive run keeps the window busy.
    void ShowProgress(std::string_view text);

    static const fw::MessageTable<CRecvDlg> messages;

    // Only for the data exchange, which sets the typing limits when the window opens.
    std::string m_strPop3;
    std::string m_strPass;
    std::string m_strUser;
};
