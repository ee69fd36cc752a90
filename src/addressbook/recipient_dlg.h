// The recipient picker: moves address book entries into To, Cc and Bcc lists and builds the
// destination line from them.
#pragma once

#include <string>
#include <vector>

#include "framework/dialog.h"
#include "resources/resource.h"

class CRecipientDlg : public fw::Dialog {
public:
    CRecipientDlg() : Dialog(IDD_RECIPIENT, messages) {}

    // The destination line built by OK; stays as the caller set it (empty) after Cancel.
    std::string m_recipients;

private:
    bool PreTranslateMessage(const fw::Message& message) override;
    bool OnInitDialog() override;

    // Entry text of the selected source row, or the empty text.
    std::string SelectedEntryText();
    // True when an entry is selected whose text no target list holds yet.
    bool CanChoose();
    void UpdateButtons();
    void MoveToTarget(int targetList);
    // Entry texts of a target list, top to bottom.
    std::vector<std::string> Entries(int targetList);
    void BuildRecipientLine();

    void OnTo() { MoveToTarget(IDC_TO_LIST); }
    void OnCc() { MoveToTarget(IDC_CC_LIST); }
    void OnBcc() { MoveToTarget(IDC_BCC_LIST); }
    void OnDblclkSource();

    int m_lastTarget = IDC_TO_LIST;

    static const fw::MessageTable<CRecipientDlg> messages;
};
