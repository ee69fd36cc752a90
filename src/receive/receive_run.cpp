#include "receive/receive_run.h"

#include <unistd.h>

#include <cstdio>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "mail/mail.h"
#include "platform/delete_file.h"
#include "platform/executable_path.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "receive/uid_journal.h"
#include "settings/failure_text.h"
#include "settings/log_file.h"
#include "settings/settings_file.h"
#include "settings/setup_keys.h"
#include "text/sjis.h"

namespace {

// The library saves each mail as mail-*.eml; a mail that cannot be decoded is kept under
// this name instead, so that a leftover mail-*.eml always comes from an interrupted run.
constexpr std::string_view kSavedPrefix = "mail-";
constexpr std::string_view kKeptPrefix = "undecoded-";
constexpr std::string_view kMailSuffix = ".eml";

// One record: separator, the decoded lines, separator. True only if all of it is in the file.
bool AppendRecord(const std::string& logPath, const MailArray& decoded, int lineCount) {
    if (lineCount > MailArraySlots - 1) lineCount = MailArraySlots - 1;
    RecordStream log(logPath);
    log << kLogRecordSeparator << "\n";
    for (int i = 1; i <= lineCount; ++i) {
        if (decoded.slot[i] != nullptr) log << decoded.slot[i];
        log << "\n";
    }
    log << kLogRecordSeparator << "\n";
    return log.Close();
}

// Moves a saved mail that could not be decoded to its kept name; the path it has afterwards.
std::string KeepUndecoded(const std::string& saved) {
    const std::string name = FileNameOf(saved);
    if (!name.starts_with(kSavedPrefix)) return saved;
    const std::string kept = saved.substr(0, saved.size() - name.size()) +
                             std::string(kKeptPrefix) + name.substr(kSavedPrefix.size());
    return MoveOver(saved, kept) ? kept : saved;
}

// The record of a mail that could not be decoded: its header lines as they came (so the
// log still tells whom it is from and what about) and a line naming the file that holds it.
bool AppendUndecodedRecord(const std::string& logPath, const std::string& keptFile) {
    constexpr std::size_t kMaxHeaderBytes = 1 << 16;
    RecordStream log(logPath);
    log << kLogRecordSeparator << "\n";
    if (std::FILE* file = OpenFileStream(keptFile, "rb")) {
        char line[1024];
        std::size_t taken = 0;
        while (taken < kMaxHeaderBytes && std::fgets(line, sizeof line, file)) {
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
    log << kLogRecordSeparator << "\n";
    return log.Close();
}

enum class Ending { EndOfMailbox, Failed, LogFailed, AttachmentFailed, SyncFailed, Cancelled };

std::string CountText(int received, int tooLarge) {
    std::string text = IntToText(received) + "通のﾒｰﾙを受信しました";
    if (tooLarge > 0) text += "(大きすぎる" + IntToText(tooLarge) + "通はｻｰﾊﾞｰに残しました)";
    return text;
}

// The account whose mails the journal names: host and user. The port is left out, as the
// same mailbox is reached over either port (plain or TLS).
std::string AccountOf(const ReceiveRequest& request) {
    std::string_view host = request.server;
    if (host.starts_with('[')) {
        host = host.substr(0, host.find(']') + 1);  // an IPv6 address, with or without a port
    } else if (const std::size_t colon = host.find(':');
               colon != std::string_view::npos &&
               host.find(':', colon + 1) == std::string_view::npos) {
        host = host.substr(0, colon);
    }
    return std::string(host) + " " + request.user;
}

// The file's size; 0 when there is none.
long long SizeOf(const std::string& path) {
    const int fd = OpenFile(path, OpenFor::Reading);
    if (fd < 0) return 0;
    const long long size = FileSize(fd);
    close(fd);
    return size < 0 ? 0 : size;
}

bool Exists(const std::string& path) {
    const int fd = OpenFile(path, OpenFor::Reading);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

}  // namespace

ReceiveOutcome RunReceive(const ReceiveRequest& request, RunProgress& progress) {
    // Stored before any contact, whatever comes of it; the password as typed.
    auto box = [](bool checked) { return std::string(checked ? "1" : "0"); };
    WriteSetupKeys({{setup_key::kPop3, request.server},
                    {setup_key::kUser, request.user},
                    {setup_key::kPassword, request.password},
                    {setup_key::kDeleteOnServer, box(request.deleteOnServer)},
                    {setup_key::kApop, box(request.apop)},
                    {setup_key::kNewOnly, box(request.newOnly)}});
    const std::string password = request.apop ? "a " + request.password : request.password;
    char directory[kPathCapacity];
    ModuleDirectory(directory);
    FileLock lock;
    const FileLock::Result locked = lock.TryLock(ModuleFilePath("popmail.lock"));
    if (locked == FileLock::Busy) return {"別のﾐﾙﾈﾛがこのﾌｫﾙﾀﾞで受信中です", 0};
    if (locked == FileLock::Failed) return {"ﾌｫﾙﾀﾞに書けないため受信できません", 0};
    const std::string logPath = ModuleFilePath("popmail.log");
    const std::string attachmentFolder = DirectoryOf(logPath);  // attachments beside the log
    CutTornRecord(logPath);
    const bool newLog = !Exists(logPath);
    // Saved mails that an interrupted run left: their mails are still on the server (no QUIT
    // was sent), so once this run has logged the whole mailbox they are copies, and go.
    const std::vector<std::string> leftovers = FilesIn(directory, kSavedPrefix, kMailSuffix);
    progress.Report("ｻｰﾊﾞｰに接続中です");
    BInterrupt(0);
    progress.WhenCancelled([] { BInterrupt(1); });

    MailArray retrieved{};
    MailArray decoded{};
    char error[MailErrorBytes] = "";
    auto pop3 = [&](const std::string& command) {
        return BPOP3(request.server.c_str(), request.user.c_str(), password.c_str(),
                     command.c_str(), directory, &retrieved, error) > 0;
    };
    std::vector<std::string> keptFiles;
    std::optional<UidJournal> journal;
    bool uidl = true;  // until the server shows it offers none
    std::set<std::string> listed;
    std::set<std::string> deleted;  // asked to be deleted in this session
    int number = 1;
    int received = 0;
    int tooLarge = 0;
    Ending ending = Ending::Failed;
    for (;; ++number) {
        // Why a call failed decides whether the run goes on.
        auto stop = [&] {
            if (progress.Cancelled())
                ending = Ending::Cancelled;
            else if (sjis::Contains(error, IntToText(number) + " does not exist."))
                ending = Ending::EndOfMailbox;
        };
        std::string uid;
        if (uidl && !pop3("UIDL " + IntToText(number))) {
            if (!sjis::Contains(error, "No UIDL")) {
                stop();
                break;
            }
            uidl = false;
        } else if (uidl && retrieved.slot[1] != nullptr && *retrieved.slot[1] != '\0') {
            uid = retrieved.slot[1];
            listed.insert(uid);
            if (!journal)
                journal.emplace(ModuleFilePath("popmail.uidl"), AccountOf(request),
                                SizeOf(logPath));
            if (journal->Pending(uid) || (request.newOnly && journal->Known(uid))) {
                // Logged already: not again; in delete mode it may go now.
                if (request.deleteOnServer) {
                    if (!pop3("DELE " + IntToText(number))) {
                        stop();
                        break;
                    }
                    deleted.insert(uid);
                }
                continue;
            }
        }
        const std::string command =
            (request.deleteOnServer ? "SAVD " : "SAVE ") + IntToText(number);
        if (!pop3(command)) {
            if (!progress.Cancelled() && sjis::Contains(error, "Message too large")) {
                ++tooLarge;  // left on the server; the session goes on with the next
                continue;
            }
            stop();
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
        if (!uid.empty()) journal->Logging(uid, SizeOf(logPath));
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
        if (!uid.empty()) {
            journal->Logged(uid);
            if (request.deleteOnServer) deleted.insert(uid);
        }
        if (progress.Cancelled()) {
            ending = Ending::Cancelled;
            break;
        }
    }
    progress.WhenCancelled({});

    ReceiveOutcome outcome{{}, received};
    const bool commit = ending != Ending::LogFailed && ending != Ending::AttachmentFailed &&
                        ending != Ending::Cancelled;
    // What this run wrote goes safe on the disk before the QUIT commits the deletions.
    if (commit) {
        bool synced = true;
        if (received > 0) {
            synced = SyncToDisk(logPath);
            for (const std::string& kept : keptFiles) synced = SyncToDisk(kept) && synced;
            if (newLog) synced = SyncFolder(directory) && synced;
        }
        if (journal) synced = journal->Sync() && synced;
        if (!synced) ending = Ending::SyncFailed;
    }
    bool confirmed = false;  // the server confirmed the QUIT that commits the deletions
    if (commit && ending != Ending::SyncFailed) {
        if (request.deleteOnServer) {
            // Its own reason: the one the run ended with is still shown.
            char quitError[MailErrorBytes] = "";
            confirmed = BPOP3(request.server.c_str(), request.user.c_str(), password.c_str(),
                              "QUIT", directory, &retrieved, quitError) > 0;
        }
        BFreeArray(&retrieved);  // QUIT: the server now deletes what the log holds
    } else {
        BAbandonPOP3(&retrieved);  // no QUIT: the server deletes nothing of this run
    }
    BFreeArray(&decoded);
    BInterrupt(0);
    if (journal) {
        const bool ended = ending == Ending::EndOfMailbox && (confirmed || !request.deleteOnServer);
        journal->Finish(ended, ending == Ending::EndOfMailbox, listed,
                        confirmed ? deleted : std::set<std::string>{});
    }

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
        outcome.status =
            ending == Ending::EndOfMailbox ? "着信ﾒｰﾙはありません" : ReceiveFailureText(error);
    } else {
        outcome.status = CountText(received, tooLarge);
        if (ending == Ending::Failed) {
            // The run broke off: say so, and whether the server still has the mails.
            const std::string why = sjis::Contains(error, "Connection lost") ? "接続が切れたため"
                                    : sjis::Contains(error, "Transfer stopped")
                                        ? "ﾒｰﾙが大きすぎるため"
                                        : "ｴﾗｰのため";
            outcome.status += request.deleteOnServer && !confirmed
                                  ? "(" + why + "、ｻｰﾊﾞｰのﾒｰﾙは削除していません)"
                                  : "(" + why + "中断しました)";
        }
    }
    return outcome;
}
