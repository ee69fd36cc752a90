// The receive run: every waiting mail is fetched, decoded and appended to popmail.log.
//
// No mail may be lost on the way: a saved mail file is removed, and a deletion on the server
// is carried out, only once the mail's record is in the log. When a record cannot be
// written the run stops and the POP3 session is dropped without QUIT, so the server keeps
// every mail of this run (they come again next time, which is better than never).
#include <string>
#include <string_view>

#include "platform/delete_file.h"
#include "receive/recv_dlg.h"
#include "resources/resource.h"
#include "settings/log_file.h"
#include "settings/settings_file.h"
#include "text/sjis.h"
#include "transport/mail.h"

namespace {

constexpr std::string_view RecordSeparator = "===============================================";

// What the status line says when the very first retrieval fails: the first row whose phrase
// the library's reason contains.
struct FailureText {
    std::string_view phrase;
    std::string_view status;
};
constexpr FailureText FailureTexts[] = {
    {"1 does not exist.", "着信ﾒｰﾙはありません"},
    {"Cant connect Server", "ｻｰﾊﾞｰに接続できませんでした"},
    {"Invalid NAME field", "ﾕｰｻﾞIDが不正です"},
    {"Invalid PASSWORD field", "ﾊﾟｽﾜｰﾄﾞが不正です"},
    {"Password supplied for", "認証に失敗しました"},
    {"Connection lost", "ｻｰﾊﾞｰとの接続が切れました"},
    {"Message too large", "ﾒｰﾙが大きすぎるためｻｰﾊﾞｰに残しました"},
};

std::string NothingReceivedText(const char* reason) {
    for (const FailureText& row : FailureTexts) {
        if (sjis::Contains(reason, row.phrase)) return std::string(row.status);
    }
    return reason;
}

// Appends one record (separator, the decoded lines, separator); true only if all of it is
// in the file.
bool AppendRecord(const std::string& logPath, const MailArray& decoded, int lineCount) {
    if (lineCount > MailArraySlots - 1) lineCount = MailArraySlots - 1;
    RecordStream log(logPath);
    log << RecordSeparator << "\n";
    for (int i = 1; i <= lineCount; ++i) {
        if (decoded.slot[i] != nullptr) log << decoded.slot[i];
        log << "\n";
    }
    log << RecordSeparator << "\n";
    return log.Close();
}

}  // namespace

void CRecvDlg::OnReceive() {
    const std::string settings = ModuleFilePath("setup.ini");
    const std::string server = GetDlgItemText(IDC_POP3_SERVER);
    const std::string user = GetDlgItemText(IDC_USER);
    std::string password = GetDlgItemText(IDC_PASSWORD);
    char error[MailErrorBytes] = "";
    char directory[PathCapacity];
    ModuleDirectory(directory);

    // Stored before any contact, whatever comes of it; the password as typed.
    WriteSetting(settings.c_str(), "setup", "pop3", server.c_str());
    WriteSetting(settings.c_str(), "setup", "user", user.c_str());
    WriteSetting(settings.c_str(), "setup", "pass", password.c_str());
    if (GetButton(IDC_APOP).IsChecked()) password = "a " + password;
    const bool deleteOnServer = GetButton(IDC_DELETE_ON_SERVER).IsChecked();
    ShowProgress("ｻｰﾊﾞｰに接続中です");

    const std::string logPath = ModuleFilePath("popmail.log");
    MailArray retrieved{};
    MailArray decoded{};
    int number = 1;
    bool logFailed = false;
    for (;; ++number) {
        const std::string command = (deleteOnServer ? "SAVD " : "SAVE ") + IntToText(number);
        if (BPOP3(server.c_str(), user.c_str(), password.c_str(), command.c_str(), directory,
                  &retrieved, error) <= 0) {
            break;
        }
        ShowProgress(IntToText(number) + "通目を受信中です");
        const std::string savedFile = retrieved.slot[1] ? retrieved.slot[1] : "";
        const int lineCount = BMIME("get", savedFile.c_str(), directory, &decoded, error);
        // A mail that decodes into nothing has no record: its saved file stays as its only copy.
        if (lineCount <= 0) continue;
        if (!AppendRecord(logPath, decoded, lineCount)) {
            logFailed = true;
            break;
        }
        DeleteFile(savedFile);
    }

    if (logFailed) {
        ShowProgress(IntToText(number) + "通目をﾛｸﾞに書けず中断しました。ﾒｰﾙはｻｰﾊﾞｰに残しました");
        BAbandonPOP3(&retrieved);  // no QUIT: the server deletes nothing of this run
    } else {
        ShowProgress(number == 1 ? NothingReceivedText(error)
                                 : IntToText(number - 1) + "通のﾒｰﾙを受信しました");
        BFreeArray(&retrieved);
    }
    BFreeArray(&decoded);
}
