#include "receive/receive_run.h"

#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "platform/delete_file.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "settings/log_file.h"
#include "settings/settings_file.h"
#include "text/sjis.h"
#include "transport/mail.h"

namespace {

// What the status line says when nothing was received: the first row whose phrase the
// library's reason contains; the reason itself when none does.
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
    {"Transfer stopped", "ﾒｰﾙが大きすぎるためｻｰﾊﾞｰに残しました"},
    {"Message too large", "ﾒｰﾙが大きすぎるためｻｰﾊﾞｰに残しました"},
};

std::string NothingReceivedText(const char* reason) {
    for (const FailureText& row : FailureTexts) {
        if (sjis::Contains(reason, row.phrase)) return std::string(row.status);
    }
    return reason;
}

// The library saves each mail as mail-*.eml; a mail that cannot be decoded is kept under
// this name instead, so that a leftover mail-*.eml always comes from an interrupted run.
constexpr std::string_view SavedPrefix = "mail-";
constexpr std::string_view KeptPrefix = "undecoded-";
constexpr std::string_view MailSuffix = ".eml";

// One record: separator, the decoded lines, separator. True only if all of it is in the file.
bool AppendRecord(const std::string& logPath, const MailArray& decoded, int lineCount) {
    if (lineCount > MailArraySlots - 1) lineCount = MailArraySlots - 1;
    RecordStream log(logPath);
    log << LogRecordSeparator << "\n";
    for (int i = 1; i <= lineCount; ++i) {
        if (decoded.slot[i] != nullptr) log << decoded.slot[i];
        log << "\n";
    }
    log << LogRecordSeparator << "\n";
    return log.Close();
}

// Moves a saved mail that could not be decoded to its kept name; the path it has afterwards.
std::string KeepUndecoded(const std::string& saved) {
    const std::string name = FileNameOf(saved);
    if (!name.starts_with(SavedPrefix)) return saved;
    const std::string kept = saved.substr(0, saved.size() - name.size()) + std::string(KeptPrefix) +
                             name.substr(SavedPrefix.size());
    return MoveOver(saved, kept) ? kept : saved;
}

// The record of a mail that could not be decoded: its header lines as they came (so the
// log still tells whom it is from and what about) and a line naming the file that holds it.
bool AppendUndecodedRecord(const std::string& logPath, const std::string& keptFile) {
    constexpr std::size_t MaxHeaderBytes = 1 << 16;
    RecordStream log(logPath);
    log << LogRecordSeparator << "\n";
    if (std::FILE* file = OpenFileStream(keptFile, "rb")) {
        char line[1024];
        std::size_t taken = 0;
        while (taken < MaxHeaderBytes && std::fgets(line, sizeof line, file)) {
            std::string_view text = line;
            taken += text.size();
            const bool whole = text.ends_with('\n');
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.remove_suffix(1);
            if (text.empty() && whole) break;  // the end of the header
            log << text;
            if (whole) log << "\n";
        }
        std::fclose(file);
    }
    log << "\n(このﾒｰﾙは読めなかったため、元のﾌｧｲﾙを残しました: " << keptFile << ")\n";
    log << LogRecordSeparator << "\n";
    return log.Close();
}

enum class Ending { EndOfMailbox, Failed, LogFailed, AttachmentFailed, SyncFailed, Cancelled };

// Makes what this run wrote safe on the disk before the QUIT commits the deletions.
bool SyncAll(const std::string& logPath, const std::vector<std::string>& keptFiles) {
    bool synced = SyncToDisk(logPath);
    for (const std::string& kept : keptFiles) synced = SyncToDisk(kept) && synced;
    return synced;
}

std::string CountText(int received, int tooLarge) {
    std::string text = IntToText(received) + "通のﾒｰﾙを受信しました";
    if (tooLarge > 0) text += "(大きすぎる" + IntToText(tooLarge) + "通はｻｰﾊﾞｰに残しました)";
    return text;
}

}  // namespace

ReceiveOutcome RunReceive(const ReceiveRequest& request, RunProgress& progress) {
    // Stored before any contact, whatever comes of it; the password as typed.
    WriteSettings(SettingsFilePath().c_str(), "setup",
                  {{"pop3", request.server}, {"user", request.user}, {"pass", request.password}});
    const std::string password = request.apop ? "a " + request.password : request.password;
    char directory[PathCapacity];
    ModuleDirectory(directory);
    const std::string logPath = ModuleFilePath("popmail.log");
    const std::string attachmentFolder = DirectoryOf(logPath);  // attachments beside the log
    // Saved mails that an interrupted run left: their mails are still on the server (no QUIT
    // was sent), so once this run has logged the whole mailbox they are copies, and go.
    const std::vector<std::string> leftovers = FilesIn(directory, SavedPrefix, MailSuffix);
    progress.Report("ｻｰﾊﾞｰに接続中です");
    BInterrupt(0);
    progress.WhenCancelled([] { BInterrupt(1); });

    MailArray retrieved{};
    MailArray decoded{};
    char error[MailErrorBytes] = "";
    std::vector<std::string> keptFiles;
    int number = 1;
    int received = 0;
    int tooLarge = 0;
    Ending ending = Ending::Failed;
    for (;; ++number) {
        const std::string command =
            (request.deleteOnServer ? "SAVD " : "SAVE ") + IntToText(number);
        if (BPOP3(request.server.c_str(), request.user.c_str(), password.c_str(), command.c_str(),
                  directory, &retrieved, error) <= 0) {
            if (progress.Cancelled()) {
                ending = Ending::Cancelled;
            } else if (sjis::Contains(error, "Message too large")) {
                ++tooLarge;  // left on the server; the session goes on with the next
                continue;
            } else if (sjis::Contains(error, IntToText(number) + " does not exist.")) {
                ending = Ending::EndOfMailbox;
            }
            break;
        }
        progress.Report(IntToText(number) + "通目を受信中です");
        const std::string saved = retrieved.slot[1] ? retrieved.slot[1] : "";
        int lineCount = 0;
        try {
            lineCount = BMIME("get", saved.c_str(), attachmentFolder.c_str(), &decoded, error);
        } catch (const std::bad_alloc&) {
            BFreeArray(&decoded);  // too large to decode here: kept like an undecodable mail
        }
        if (lineCount <= 0 && sjis::Contains(error, "Cannot save attachment")) {
            ending = Ending::AttachmentFailed;  // the mail stays on the server, as for the log
            break;
        }
        bool written = false;
        try {
            if (lineCount > 0) {
                written = AppendRecord(logPath, decoded, lineCount);
                if (written) DeleteFile(saved);
            } else {
                keptFiles.push_back(KeepUndecoded(saved));
                written = AppendUndecodedRecord(logPath, keptFiles.back());
            }
        } catch (const std::bad_alloc&) {
            written = false;  // the mail stays on the server
        }
        if (!written) {
            ending = Ending::LogFailed;
            break;
        }
        ++received;
        if (progress.Cancelled()) {
            ending = Ending::Cancelled;
            break;
        }
    }
    progress.WhenCancelled({});

    ReceiveOutcome outcome{{}, received};
    const bool commit = ending != Ending::LogFailed && ending != Ending::AttachmentFailed &&
                        ending != Ending::Cancelled;
    if (commit && received > 0 && !SyncAll(logPath, keptFiles)) ending = Ending::SyncFailed;
    if (ending != Ending::LogFailed && ending != Ending::AttachmentFailed &&
        ending != Ending::SyncFailed && ending != Ending::Cancelled) {
        BFreeArray(&retrieved);  // QUIT: the server now deletes what the log holds
    } else {
        BAbandonPOP3(&retrieved);  // no QUIT: the server deletes nothing of this run
    }
    BFreeArray(&decoded);
    BInterrupt(0);

    if (ending == Ending::EndOfMailbox) {
        for (const std::string& leftover : leftovers) DeleteFile(leftover);
    }
    if (ending == Ending::Cancelled) {
        outcome.status = "受信を中止しました。ｻｰﾊﾞｰのﾒｰﾙは削除していません";
    } else if (ending == Ending::LogFailed) {
        outcome.status =
            IntToText(number) + "通目をﾛｸﾞに書けず中断しました。ﾒｰﾙはｻｰﾊﾞｰに残しました";
    } else if (ending == Ending::AttachmentFailed) {
        outcome.status =
            IntToText(number) + "通目の添付ﾌｧｲﾙを保存できず中断しました。ﾒｰﾙはｻｰﾊﾞｰに残しました";
    } else if (ending == Ending::SyncFailed) {
        outcome.status = "ﾛｸﾞをﾃﾞｨｽｸに書けず中断しました。ﾒｰﾙはｻｰﾊﾞｰに残しました";
    } else if (received == 0 && tooLarge == 0) {
        outcome.status = NothingReceivedText(error);
    } else {
        outcome.status = CountText(received, tooLarge);
    }
    return outcome;
}
