// The compose window, send mode's main window: destination, subject and body, a status line
// with prompts, the body's byte count and the outcome of a send, and the Send button.
#pragma once

#include <string>

#include "framework/dialog.h"
#include "recipients/recipient_line.h"
#include "send/mail_draft.h"
#include "send/send_job.h"

class CSendDlg : public fw::Dialog {
public:
    explicit CSendDlg(MailDraft draft = {});

private:
    void DoDataExchange(fw::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnSysCommand(int command);
    void OnSend();
    void OnPickRecipients();
    void OnBodyChange();
    void OnTextCut();
    void OnSettings();
    void OnAddressBook();
    void OnShowLog();
    void OnAbout();
    void OnExit();
    void OnFieldKillFocus();
    void OnSubjectSetFocus();
    void OnDestinationSetFocus();
    void OnClose();
    // True when the program may end: the body is empty or the user says Yes.
    bool ConfirmEnd();

    void FillDestinationList();
    // Puts the draft into its boxes, each cut to what the box holds; says so when cut.
    void FillInDraft();

    static const fw::MessageTable<CSendDlg> messages;

    MailDraft m_draft;
    SendJob m_job;
    RecipientLists m_recipients;
    std::string m_strBody;
    std::string m_strSubject;
    std::string m_strDestination;
};
