#include "send/send_dlg.h"

#include <string_view>

#include "addressbook/address_book.h"
#include "addressbook/address_book_dlg.h"
#include "addressbook/recipient_dlg.h"
#include "framework/resources.h"
#include "platform/executable_path.h"
#include "resources/resource.h"
#include "send/about_dlg.h"
#include "send/send_run.h"
#include "settings/log_file.h"
#include "settings/settings_file.h"
#include "settings/setup_keys.h"
#include "setup/setup_dlg.h"
#include "text/sjis.h"

namespace {

using fw::MessageButtons;
using fw::MessageIcon;

constexpr std::string_view kFirstRunMessage =
    "ご利用ありがとうございます。はじめに設定を行います。\n\n"
    "以前のﾊﾞｰｼﾞｮﾝをお使いの方は「setup.ini」をﾌｫﾙﾀﾞにｺﾋﾟｰして下さい。\n";

// Bytes each box holds.
constexpr std::size_t kBodyLimit = 5000;
constexpr std::size_t kSubjectLimit = 256;
constexpr std::size_t kDestinationLimit = 8200;

// What a buffer of size bytes holds of text.
std::string Cut(std::string_view text, std::size_t size) {
    return std::string(sjis::CutToBytes(text, size - 1));
}

}  // namespace

const fw::MessageTable<CSendDlg> CSendDlg::messages = {
    {SysCommand, fw::kAnySysCommand, &CSendDlg::OnSysCommand},
    {Command, IDC_SEND, Clicked, &CSendDlg::OnSend},
    {Command, IDC_PICK_RECIPIENTS, Clicked, &CSendDlg::OnPickRecipients},
    {Command, IDC_BODY, EditChange, &CSendDlg::OnBodyChange},
    {Command, ID_SETTINGS, Menu, &CSendDlg::OnSettings},
    {Command, ID_ADDRESS_BOOK, Menu, &CSendDlg::OnAddressBook},
    {Command, ID_SHOW_LOG, Menu, &CSendDlg::OnShowLog},
    {Command, ID_HELP_ABOUT, Menu, &CSendDlg::OnAbout},
    {Command, ID_FILE_SEND, Menu, &CSendDlg::OnSend},
    {Command, ID_EXIT, Menu, &CSendDlg::OnExit},
    {Command, IDC_BODY, KillFocus, &CSendDlg::OnFieldKillFocus},
    {Command, IDC_BODY, SetFocus, &CSendDlg::OnBodyChange},
    {Command, IDC_SUBJECT, KillFocus, &CSendDlg::OnFieldKillFocus},
    {Command, IDC_SUBJECT, SetFocus, &CSendDlg::OnSubjectSetFocus},
    {Command, IDC_DESTINATION, KillFocus, &CSendDlg::OnFieldKillFocus},
    {Command, IDC_DESTINATION, SetFocus, &CSendDlg::OnDestinationSetFocus},
    {Command, IDC_BODY, MaxText, &CSendDlg::OnTextCut},
    {Command, IDC_SUBJECT, MaxText, &CSendDlg::OnTextCut},
    {Close, &CSendDlg::OnClose},
};

CSendDlg::CSendDlg(MailDraft draft) : Dialog(IDD_SEND, messages), m_draft(std::move(draft)) {}

void CSendDlg::DoDataExchange(fw::DataExchange& dx) {
    dx.Text(IDC_BODY, m_strBody, kBodyLimit);
    dx.Text(IDC_SUBJECT, m_strSubject, kSubjectLimit);
    dx.Text(IDC_DESTINATION, m_strDestination, kDestinationLimit);
}

bool CSendDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    const std::string_view aboutItem = fw::LoadString(IDS_ABOUTBOX);
    if (!aboutItem.empty()) {
        AppendSystemMenuSeparator();
        AppendSystemMenuItem(IDM_ABOUTBOX, aboutItem);
    }
    SetIcon(IDI_APP);

    const std::string from = ReadSetupKey(setup_key::kFrom);
    SetDlgItemText(IDC_DESTINATION, ReadSetupKey(setup_key::kTo));
    if (ReadSetupKey(setup_key::kServer).empty() || from.empty()) {
        // Naming the folder: installed, it is not where the program lies.
        MessageBox(std::string(kFirstRunMessage) + PathText(ChooseProgramFolder().path), "ミルネロ",
                   MessageIcon::Warning);
        // The user may have copied a settings file into the folder meanwhile.
        if (ReadSetupKey(setup_key::kServer).empty() || from.empty()) OnSettings();
    }
    FillDestinationList();
    FillInDraft();
    return true;  // the focus goes to the destination box
}

void CSendDlg::FillInDraft() {
    bool cut = false;
    auto fill = [&](int id, const std::string& text, std::size_t limit) {
        if (text.empty()) return;
        std::string_view fits = sjis::CutToBytes(text, limit);
        if (fits.size() < text.size() && fits.ends_with('\r')) fits.remove_suffix(1);
        cut = cut || fits.size() < text.size();
        SetDlgItemText(id, fits);
    };
    fill(IDC_DESTINATION, m_draft.destination, kDestinationLimit);
    fill(IDC_SUBJECT, m_draft.subject, kSubjectLimit);
    fill(IDC_BODY, m_draft.body, kBodyLimit);
    if (cut) {
        MessageBox("ﾒｰﾙのﾘﾝｸの内容が長すぎるため、入りきらない部分を切り捨てました。", "ミルネロ",
                   MessageIcon::Warning);
    }
}

void CSendDlg::OnSysCommand(int command) {
    if ((command & 0xFFF0) == IDM_ABOUTBOX) {
        OnAbout();
    } else {
        DefaultSysCommand(command);
    }
}

void CSendDlg::FillDestinationList() {
    fw::ComboBox destination = GetComboBox(IDC_DESTINATION);
    const std::string typed = destination.Text();
    destination.ResetContent();
    for (const std::string& entry : LoadEntryTexts(kPathCapacity)) {
        destination.InsertString(destination.Count(), entry);
    }
    destination.SetText(typed);
}

void CSendDlg::OnPickRecipients() {
    CRecipientDlg picker;
    picker.m_recipients.clear();
    picker.DoModal();
    if (!picker.m_recipients.empty()) SetDlgItemText(IDC_DESTINATION, picker.m_recipients);
    GetItem(IDC_DESTINATION).Focus();
    // Leaves the caret at the end of the line rather than with the whole text selected.
    SendLeftArrowToFocus();
}

void CSendDlg::OnBodyChange() {
    // The body box holds line breaks as CR LF, so each counts 2 bytes, as it is sent.
    const int bytes = static_cast<int>(GetDlgItemText(IDC_BODY).size());
    SetDlgItemText(IDC_SEND_STATUS, "ﾒｰﾙの本文を入力してください(" + IntToText(bytes) + "ﾊﾞｲﾄ)");
}

// The bell alone is easily missed: a paste or a converted phrase that did not fit says so.
void CSendDlg::OnTextCut() {
    SetDlgItemText(IDC_SEND_STATUS, "長すぎるため末尾の" +
                                        IntToText(static_cast<int>(LastCutBytes())) +
                                        "ﾊﾞｲﾄを切り捨てました");
}

void CSendDlg::OnFieldKillFocus() {
    SetDlgItemText(IDC_SEND_STATUS, "");
}

void CSendDlg::OnSubjectSetFocus() {
    SetDlgItemText(IDC_SEND_STATUS, "件名を入力してください");
}

void CSendDlg::OnDestinationSetFocus() {
    SetDlgItemText(IDC_SEND_STATUS, "送信先を設定してください");
}

void CSendDlg::OnSettings() {
    CSetupDlg setup;
    setup.DoModal();
    FillDestinationList();
}

void CSendDlg::OnAddressBook() {
    CAddressBookDlg addressBook;
    addressBook.DoModal();
    FillDestinationList();
}

void CSendDlg::OnShowLog() {
    ShowLogFile("sendmail.log");
}

void CSendDlg::OnAbout() {
    CAboutDlg about;
    about.DoModal();
}

void CSendDlg::OnExit() {
    OnClose();
}

bool CSendDlg::ConfirmEnd() {
    return GetDlgItemText(IDC_BODY).empty() ||
           MessageBox("ミルネロを終了します。\nよろしいですか？", "終了確認", MessageIcon::Question,
                      MessageButtons::YesNoDefaultNo) == fw::IDYES;
}

void CSendDlg::OnClose() {
    if (!ConfirmEnd()) return;
    fw::PostQuitMessage(1);
    EndDialog(IDCANCEL);
}

// Enter and Esc end the program as the close box does: a typed body is not lost to one key.
void CSendDlg::OnOK() {
    if (UpdateData(true) && ConfirmEnd()) EndDialog(IDOK);
}

void CSendDlg::OnCancel() {
    if (ConfirmEnd()) EndDialog(IDCANCEL);
}

void CSendDlg::OnSend() {
    SetDlgItemText(IDC_SEND_STATUS, "");
    const std::string line = Cut(GetDlgItemText(IDC_DESTINATION), SendJob::kLineSize);
    if (!sjis::Contains(line, '@')) {
        MessageBox("送信先が設定されていません。", "送信先の設定", MessageIcon::Warning);
        GetItem(IDC_DESTINATION).Focus();
        return;
    }
    m_recipients = ParseRecipientLine(line);
    m_job.destinationLine = line;
    m_job.recipients = RecipientArgument(m_recipients);

    m_job.subject = Cut(GetDlgItemText(IDC_SUBJECT), SendJob::kSubjectSize);
    m_job.body = Cut(GetDlgItemText(IDC_BODY), SendJob::kBodySize);
    if (m_job.body.empty()) {
        MessageBox("ﾒｰﾙの本文がありません。", "本文", MessageIcon::Warning);
        GetItem(IDC_BODY).Focus();
        return;
    }

    m_job.server = ReadSetupKey(setup_key::kServer);
    if (m_job.server.empty()) {
        MessageBox("SMTPｻｰﾊﾞｰが設定されていません。", "SMTPｻｰﾊﾞｰ", MessageIcon::Warning);
        OnSettings();
        return;
    }
    m_job.sender = ReadSetupKey(setup_key::kFrom);
    if (m_job.sender.empty()) {
        MessageBox("あなたの携帯電話のﾒｰﾙｱﾄﾞﾚｽが設定されていません。", "送信先の設定",
                   MessageIcon::Warning);
        OnSettings();
        return;
    }
    if (!sjis::Contains(m_job.sender, '@')) {
        MessageBox("あなたの携帯電話のﾒｰﾙｱﾄﾞﾚｽが不正値です。", "送信先の設定",
                   MessageIcon::Warning);
        OnSettings();
        return;
    }

    m_job.smtpUser = ReadSetupKey(setup_key::kSmtpUser);
    m_job.smtpPassword = ReadSetupKey(setup_key::kSmtpPassword);

    if (MessageBox("ﾒｰﾙを送信します。よろしいですか？", "送信の確認", MessageIcon::Question,
                   MessageButtons::YesNo) == fw::IDNO) {
        return;
    }
    // The focus moves before the outcome is shown: leaving the subject or body box (the
    // menu command sends from there) clears the status line, which would hide the outcome.
    GetItem(IDC_PICK_RECIPIENTS).Focus();
    SetDlgItemText(IDC_SEND_STATUS, "送信中です。");
    RunProgress progress;
    SendOutcome outcome;
    RunBusy([&] { outcome = RunSend(m_job, m_recipients, progress); }, [] {},
            [&] { progress.Cancel(); });
    SetDlgItemText(IDC_SEND_STATUS, outcome.status);
    // Only a mail the server took leaves the boxes: after a failure the user mends the
    // cause and sends the same text again.
    if (outcome.sent) {
        SetDlgItemText(IDC_SUBJECT, "");
        SetDlgItemText(IDC_BODY, "");
    }
}
