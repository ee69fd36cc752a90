// The main window of receive mode: the POP3 settings, the three options (remembered in
// setup.ini), a status line and the
// Receive button, whose run fetches every waiting mail into popmail.log. Its menu also shows
// and clears that log.
#pragma once

#include <string>
#include <vector>

#include "framework/dialog.h"

class CRecvDlg : public fw::Dialog {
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

    // The box's text, or the stored value it was filled with while the user has not changed
    // it: a box cannot show every stored byte (invalid Shift-JIS, duplicate code points), and
    // a password must go back to the file and the server exactly as it was.
    std::string BoxValue(int box);

    static const fw::MessageTable<CRecvDlg> messages;

    // Only for the data exchange, which sets the typing limits when the window opens.
    std::string m_strPop3;
    std::string m_strPass;
    std::string m_strUser;

    // Per box: the value read from setup.ini, and the text the box showed for it.
    struct StoredValue {
        int box;
        std::string stored, shown;
    };
    std::vector<StoredValue> m_storedValues;
};
