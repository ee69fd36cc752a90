#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "mail/connection.h"
#include "mail/digest.h"
#include "mail/mail.h"
#include "mail/mail_array.h"
#include "mail/pop3_session.h"
#include "mail/reply.h"
#include "mail/smtp_auth.h"
#include "mail/tls.h"
#include "platform/delete_file.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/system_text.h"

namespace mail {
namespace {

constexpr std::string_view kApopPrefix = "a ";
constexpr std::string_view kImplicitTlsPort = "995";  // POP3S: TLS from the first byte
// No real mailbox holds more; a STAT claiming more is not believed.
constexpr long kMaxMessages = 1000000;

struct Pop3Session {
    std::string server;
    std::string user;
    std::string password;  // as passed, with the APOP prefix when there is one
    Connection connection;
    LineReader reader{connection};
    long messageCount = 0;
    std::vector<long long> sizes;   // from LIST; -1 or missing where the server gave none
    bool offersUidl = false;        // from CAPA
    bool offersPipelining = false;  // from CAPA
    // Commands sent ahead whose replies are not read yet, oldest first (with PIPELINING).
    struct Ahead {
        bool dele;
        long number;
    };
    std::deque<Ahead> ahead;
    long sentThrough = 0;         // the last message whose RETR went out ahead
    std::vector<long> toDelete;   // asked for with PIPELINING, going out with the next batch
    std::string deletionRefused;  // the reason when a DELE sent so was refused
    bool uidsRead = false;
    std::vector<std::string> uids;  // from UIDL, read when first asked for; empty where none
    bool usable = false;            // false once a transfer broke off: no QUIT then
};

Pop3Session* SessionIn(MailArray* array) {
    return reinterpret_cast<Pop3Session*>(array->slot[0]);
}

struct Command {
    enum Verb { Save, SaveDelete, Uid, Delete, Quit } verb = Save;
    long number = 0;
};

bool ParseCommand(std::string_view text, Command& command) {
    if (text == "QUIT") {
        command.verb = Command::Quit;
        return true;
    }
    if (text.size() < 6 || text[4] != ' ') return false;
    std::string_view verb = text.substr(0, 4);
    if (verb == "SAVE")
        command.verb = Command::Save;
    else if (verb == "SAVD")
        command.verb = Command::SaveDelete;
    else if (verb == "UIDL")
        command.verb = Command::Uid;
    else if (verb == "DELE")
        command.verb = Command::Delete;
    else
        return false;
    std::string_view digits = text.substr(5);
    if (digits.front() < '0' || digits.front() > '9') return false;
    auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), command.number);
    return error == std::errc() && end == digits.data() + digits.size();
}

bool HasControl(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// "ours (STEP: server words)", the server's part dropped when there is none.
std::string Reason(std::string_view ours, std::string_view step, std::string_view words) {
    std::string reason(ours);
    std::string clean = CleanServerText(words);
    if (step.empty() && clean.empty()) return reason;
    reason += " (";
    reason += step;
    if (!step.empty() && !clean.empty()) reason += ": ";
    reason += clean;
    reason += ")";
    return reason;
}

// Before the greeting the server was never reached; after it, the connection was lost.
std::string BrokenReason(std::string_view step, ReadStatus status) {
    if (status == ReadStatus::Interrupted) return Reason("Cancelled", step, "");
    return Reason(step == "greeting" ? "Cant connect Server" : "Connection lost", step,
                  Describe(status));
}

std::string ApopDigest(std::string_view timestamp, std::string_view password) {
    return Md5Hex(std::string(timestamp) + std::string(password));
}

// Sends command lines (each with its CR LF); false (with reason) when the connection fails.
bool Send(Pop3Session& session, std::string_view step, std::string_view lines,
          std::string& reason) {
    ReadStatus written = session.connection.Write(lines);
    if (written != ReadStatus::Ok) {
        session.usable = false;
        reason = BrokenReason(step, written);
        return false;
    }
    return true;
}

// Reads the status line of the reply to step.
bool ReadStatusOf(Pop3Session& session, std::string_view step, Pop3Status& status,
                  std::string& reason) {
    status = ReadPop3Status(session.reader);
    if (status.status != ReadStatus::Ok) {
        session.usable = false;
        reason = BrokenReason(step, status.status);
        return false;
    }
    return true;
}

// Sends one command line and reads its status; false (with reason) when the connection fails.
bool Exchange(Pop3Session& session, std::string_view step, std::string_view line,
              Pop3Status& status, std::string& reason) {
    return Send(session, step, std::string(line) + "\r\n", reason) &&
           ReadStatusOf(session, step, status, reason);
}

// Collects the lines of a CAPA answer.
class CapabilitySink : public MessageSink {
public:
    bool Write(std::string_view bytes) override {
        text += bytes;
        return true;
    }
    std::string text;
};

bool Offers(std::string_view capabilities, std::string_view name) {
    while (!capabilities.empty()) {
        std::size_t end = capabilities.find('\n');
        std::string_view line = capabilities.substr(0, end);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line == name) return true;
        if (end == std::string_view::npos) break;
        capabilities.remove_prefix(end + 1);
    }
    return false;
}

// Asks for the server's capabilities and, on a plain connection, switches to TLS when STLS is
// among them; a server that does not know CAPA or offers no STLS stays plain, as old local
// servers do.
bool ReadCapabilities(Pop3Session& session, std::string& reason) {
    Pop3Status status;
    if (!Exchange(session, "CAPA", "CAPA", status, reason)) return false;
    if (!status.ok) return true;
    CapabilitySink capabilities;
    ReadStatus broken = ReadStatus::Ok;
    // No honest server's capabilities come near this size.
    constexpr long long kMaxCapabilityBytes = 65536;
    TransferResult transfer =
        ReadMultiline(session.reader, capabilities, broken, kMaxCapabilityBytes);
    if (transfer != TransferResult::Complete) {
        session.usable = false;
        reason =
            BrokenReason("CAPA", transfer == TransferResult::Broken ? broken : ReadStatus::Failed);
        return false;
    }
    session.offersUidl = Offers(capabilities.text, "UIDL");
    session.offersPipelining = Offers(capabilities.text, "PIPELINING");
    if (session.connection.IsEncrypted() || !Offers(capabilities.text, "STLS")) return true;
    if (!Exchange(session, "STLS", "STLS", status, reason)) return false;
    if (!status.ok) {
        reason = Reason("STLS refused", "", status.line);
        return false;
    }
    session.reader.Discard();
    if (!session.connection.StartTls(reason)) {
        session.usable = false;
        return false;
    }
    return true;
}

bool LogIn(Pop3Session& session, std::string& reason) {
    std::string why;
    session.connection.StartStep();
    if (!session.connection.Open(session.server, "110", why)) {
        reason = Reason("Cant connect Server", "", why);
        return false;
    }
    session.usable = true;
    if (session.connection.port() == kImplicitTlsPort && !session.connection.StartTls(reason)) {
        session.usable = false;
        return false;
    }
    Pop3Status greeting = ReadPop3Status(session.reader);
    if (greeting.status != ReadStatus::Ok) {
        session.usable = false;
        reason = BrokenReason("greeting", greeting.status);
        return false;
    }
    if (!greeting.ok) {
        reason = Reason("Cant connect Server", "greeting", greeting.line);
        return false;
    }
    if (!ReadCapabilities(session, reason)) return false;
    Pop3Status status;
    std::string_view password = session.password;
    if (password.starts_with(kApopPrefix)) {
        std::string timestamp = ApopTimestamp(greeting.line);
        if (timestamp.empty()) {
            reason = "Password supplied for APOP: the server offers no APOP";
            return false;
        }
        std::string digest = ApopDigest(timestamp, password.substr(kApopPrefix.size()));
        if (!Exchange(session, "APOP", "APOP " + session.user + " " + digest, status, reason))
            return false;
        if (!status.ok) {
            reason = Reason("Password supplied for APOP refused", "", status.line);
            return false;
        }
    } else {
        // The same rule as for SMTP AUTH; a STLS offer that a middlebox removed ends here too.
        if (!AuthRefusal(session.connection.IsEncrypted(), session.connection.IsLoopback())
                 .empty()) {
            reason =
                "Login not sent: the server offers no TLS, the password would go out "
                "unencrypted";
            return false;
        }
        if (!Exchange(session, "USER", "USER " + session.user, status, reason)) return false;
        if (!status.ok) {
            reason = Reason("Invalid NAME field", "USER", status.line);
            return false;
        }
        if (!Exchange(session, "PASS", "PASS " + std::string(password), status, reason))
            return false;
        if (!status.ok) {
            reason = Reason("Invalid PASSWORD field", "PASS", status.line);
            return false;
        }
    }
    if (!Exchange(session, "STAT", "STAT", status, reason)) return false;
    session.messageCount = StatCount(status.line);
    if (!status.ok || session.messageCount < 0 || session.messageCount > kMaxMessages) {
        reason = Reason("Mailbox not readable", "STAT", status.line);
        return false;
    }
    // The sizes let a message too large be left on the server before any of it is read.
    if (!Exchange(session, "LIST", "LIST", status, reason)) return false;
    ReadStatus broken = ReadStatus::Ok;
    if (status.ok && !ReadListSizes(session.reader, session.messageCount, session.sizes, broken)) {
        session.usable = false;
        reason = broken == ReadStatus::Ok ? "Mailbox not readable (LIST: more lines than messages)"
                                          : BrokenReason("LIST", broken);
        return false;
    }
    return true;
}

// The UIDL answer, asked for once per session; false (with reason) when there is none.
bool ReadUids(Pop3Session& session, std::string& reason) {
    if (session.uidsRead) return true;
    constexpr std::string_view kNoUidl = "No UIDL (the server offers none)";
    if (!session.offersUidl) {
        reason = kNoUidl;
        return false;
    }
    session.connection.StartStep();
    Pop3Status status;
    if (!Exchange(session, "UIDL", "UIDL", status, reason)) return false;
    if (!status.ok) {
        session.offersUidl = false;
        reason = kNoUidl;
        return false;
    }
    ReadStatus broken = ReadStatus::Ok;
    if (!ReadUidList(session.reader, session.messageCount, session.uids, broken)) {
        session.usable = false;
        reason = broken == ReadStatus::Ok ? "Mailbox not readable (UIDL: more lines than messages)"
                                          : BrokenReason("UIDL", broken);
        return false;
    }
    session.uidsRead = true;
    return true;
}

// With PIPELINING the DELE goes out with the next commands, and a refusal shows at QUIT.
bool Delete(Pop3Session& session, long number, std::string& reason) {
    if (session.offersPipelining) {
        session.toDelete.push_back(number);
        return true;
    }
    std::string dele = "DELE " + std::to_string(number);
    session.connection.StartStep();
    Pop3Status status;
    if (!Exchange(session, dele, dele, status, reason)) return false;
    if (!status.ok) {
        reason = Reason("Message not deleted", dele, status.line);
        return false;
    }
    return true;
}

bool Exists(const Pop3Session& session, long number, std::string& reason) {
    if (number >= 1 && number <= session.messageCount) return true;
    reason = std::to_string(number) + " does not exist.";
    return false;
}

long long SizeAt(const Pop3Session& session, long number) {
    const auto index = static_cast<std::size_t>(number - 1);
    return index < session.sizes.size() ? session.sizes[index] : -1;
}

// Drops what no caller reads.
class DiscardSink : public MessageSink {
public:
    bool Write(std::string_view) override { return true; }
};

// Reads the reply to the oldest command sent ahead: a DELE's status is noted, a RETR's
// message (one passed over) dropped.
bool ReadOldestAhead(Pop3Session& session, std::string& reason) {
    const Pop3Session::Ahead oldest = session.ahead.front();
    session.ahead.pop_front();
    const std::string step = (oldest.dele ? "DELE " : "RETR ") + std::to_string(oldest.number);
    Pop3Status status;
    if (!ReadStatusOf(session, step, status, reason)) return false;
    if (oldest.dele) {
        if (!status.ok && session.deletionRefused.empty())
            session.deletionRefused = Reason("Message not deleted", step, status.line);
        return true;
    }
    if (!status.ok) return true;
    DiscardSink nowhere;
    ReadStatus broken = ReadStatus::Ok;
    TransferResult transfer = ReadMultiline(session.reader, nowhere, broken, MaxMessageBytes());
    if (transfer == TransferResult::Complete) return true;
    session.usable = false;
    reason = BrokenReason(step, transfer == TransferResult::Broken ? broken : ReadStatus::Failed);
    return false;
}

// The DELEs asked for but not sent yet go out, with lines to follow them.
bool SendWithDeletions(Pop3Session& session, std::string_view step, std::string lines,
                       std::string& reason) {
    std::string batch;
    for (long number : session.toDelete) {
        batch += "DELE " + std::to_string(number) + "\r\n";
        session.ahead.push_back({true, number});
    }
    session.toDelete.clear();
    batch += lines;
    return batch.empty() || Send(session, step, batch, reason);
}

// QUIT commits the deletions asked for, and only those: those not sent yet go out with it,
// and every reply still due is read before its own. True when the server confirmed it and
// refused no deletion.
bool Quit(Pop3Session& session, std::string& reason) {
    session.connection.StartStep();
    bool ended = false;
    if (session.usable && SendWithDeletions(session, "QUIT", "QUIT\r\n", reason)) {
        bool read = true;
        while (read && !session.ahead.empty()) read = ReadOldestAhead(session, reason);
        Pop3Status status;
        if (read && ReadStatusOf(session, "QUIT", status, reason)) {
            if (!status.ok) reason = Reason("QUIT refused", "", status.line);
            if (status.ok && !session.deletionRefused.empty()) reason = session.deletionRefused;
            ended = status.ok && session.deletionRefused.empty();
        }
    }
    session.connection.Close();
    return ended;
}

void Quit(Pop3Session& session) {
    std::string ignored;
    Quit(session, ignored);
}

// Sends the RETR of the command's message. With PIPELINING the deletions asked for go first,
// and the RETRs of the next messages follow at once, before any reply is read, bounded in
// commands and in the bytes their messages bring; a message too large to fetch ends the run
// of them.
bool SendRetrievals(Pop3Session& session, const Command& command, std::string& reason) {
    constexpr std::size_t kMaxCommands = 32;
    constexpr long long kMaxBytes = 1 << 20;
    constexpr long long kUnknownSize = 1 << 16;
    auto bytesOf = [&](long number) {
        const long long size = SizeAt(session, number);
        return size < 0 ? kUnknownSize : size;
    };
    long long bytes = 0;
    for (const Pop3Session::Ahead& ahead : session.ahead)
        if (!ahead.dele) bytes += bytesOf(ahead.number);
    const long last = session.offersPipelining ? session.messageCount : command.number;
    std::string batch;
    std::vector<long> retrievals;
    for (long number = session.ahead.empty() ? command.number : session.sentThrough + 1;
         number <= last && session.ahead.size() + retrievals.size() < kMaxCommands; ++number) {
        const long long size = bytesOf(number);
        if (number != command.number && (size > MaxMessageBytes() || bytes + size > kMaxBytes))
            break;
        batch += "RETR " + std::to_string(number) + "\r\n";
        retrievals.push_back(number);
        bytes += size;
        session.sentThrough = number;
    }
    // The deletions go out first, so their replies come first.
    if (!SendWithDeletions(session, "RETR " + std::to_string(command.number), batch, reason))
        return false;
    for (long number : retrievals) session.ahead.push_back({false, number});
    return true;
}

// Writes the message into a new file whose name no other file has, in large blocks.
class MessageFile : public MessageSink {
public:
    bool Create(std::string_view directory, std::string& reason) {
        m_path = std::string(directory);
        if (!m_path.empty() && !FileNameOf(m_path).empty()) m_path += kPathSeparator;
        m_path += "mail-XXXXXX.eml";
        m_fd = CreateUniqueFile(m_path, 4);
        if (m_fd < 0) reason = Reason("Cannot save the message", "", ErrorNumberText(errno));
        return m_fd >= 0;
    }
    bool Write(std::string_view bytes) override {
        if (m_buffer.size() + bytes.size() > kBlock && !Flush()) return false;
        m_buffer.append(bytes);
        return true;
    }
    // Complete and closed on disk, or removed with the reason.
    bool Finish(std::string& reason) {
        bool ok = Flush();
        if (close(m_fd) != 0 && ok) {
            m_error = errno;
            ok = false;
        }
        m_fd = -1;
        if (!ok) Discard(reason);
        return ok;
    }
    void Discard(std::string& reason) {
        if (m_error != 0 && reason.empty())
            reason = Reason("Cannot save the message", "", ErrorNumberText(m_error));
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        DeleteFile(m_path);
    }
    const std::string& path() const { return m_path; }
    ~MessageFile() override {
        if (m_fd >= 0) close(m_fd);
    }

private:
    static constexpr std::size_t kBlock = 1 << 16;

    bool Flush() {
        std::string_view rest = m_buffer;
        while (!rest.empty()) {
            ssize_t n = ::write(m_fd, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_error = n < 0 ? errno : EIO;
                return false;
            }
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        m_buffer.clear();
        return true;
    }

    std::string m_path;
    std::string m_buffer;
    int m_fd = -1;
    int m_error = 0;
};

// RETR n into a new file under directory, then DELE n when asked; the file's path on success.
bool Retrieve(Pop3Session& session, const Command& command, std::string_view directory,
              std::string& path, std::string& reason) {
    std::string number = std::to_string(command.number);
    if (!Exists(session, command.number, reason)) return false;
    long long size = SizeAt(session, command.number);
    if (size > MaxMessageBytes()) {
        reason = "Message too large (" + number + ": " + std::to_string(size) + " bytes)";
        return false;
    }
    MessageFile file;
    if (!file.Create(directory, reason)) return false;
    std::string step = "RETR " + number;
    session.connection.StartStep();
    auto oursIsNext = [&] {
        return !session.ahead.empty() && !session.ahead.front().dele &&
               session.ahead.front().number == command.number;
    };
    // Replies due before ours are read first: deletions, and the messages of RETRs sent
    // ahead that the caller passed over.
    auto readUpToOurs = [&] {
        while (!session.ahead.empty() && !oursIsNext())
            if (!ReadOldestAhead(session, reason)) return false;
        return true;
    };
    Pop3Status status;
    if (!readUpToOurs() || !SendRetrievals(session, command, reason) || !readUpToOurs() ||
        (session.ahead.pop_front(), !ReadStatusOf(session, step, status, reason))) {
        file.Discard(reason);
        return false;
    }
    if (!status.ok) {
        file.Discard(reason);
        reason = Reason("Message not retrieved", step, status.line);
        return false;
    }
    ReadStatus broken = ReadStatus::Ok;
    TransferResult transfer = ReadMultiline(session.reader, file, broken, MaxMessageBytes());
    if (transfer == TransferResult::TooLarge) {
        session.usable = false;  // the rest is never read, so the session cannot go on
        reason = "Transfer stopped (" + number + ": more than " +
                 std::to_string(MaxMessageBytes()) + " bytes)";
        file.Discard(reason);
        return false;
    }
    if (transfer == TransferResult::Broken) {
        session.usable = false;
        reason = BrokenReason(step, broken);
        file.Discard(reason);
        return false;
    }
    if (transfer == TransferResult::SinkFailed) {
        file.Discard(reason);
        return false;
    }
    if (!file.Finish(reason)) return false;
    if (command.verb == Command::SaveDelete && !Delete(session, command.number, reason)) {
        DeleteFile(file.path());
        return false;
    }
    path = file.path();
    return true;
}

}  // namespace

long long& MaxMessageBytes() {
    static long long bytes = 100LL * 1024 * 1024;
    return bytes;
}

void EndPop3Session(MailArray* array) {
    std::unique_ptr<Pop3Session> session(SessionIn(array));
    array->slot[0] = nullptr;
    if (session) Quit(*session);
}

void AbandonPop3Session(MailArray* array) {
    std::unique_ptr<Pop3Session> session(SessionIn(array));
    array->slot[0] = nullptr;
    if (session) session->connection.Close();
}

}  // namespace mail

namespace {

int Pop3Call(const char* server, const char* user, const char* password, const char* command,
             const char* directory, MailArray* array, char* error) {
    using namespace mail;
    ReleaseSlots(array);
    // A session that still works stays open: its QUIT, which commits the deletions, is left
    // to BFreeArray (or "QUIT"), after the caller has made its records safe. A broken one is
    // dropped.
    auto fail = [&](const std::string& reason) {
        Pop3Session* open = SessionIn(array);
        if (open && !open->usable) AbandonPop3Session(array);
        WriteReason(error, MailErrorBytes, reason);
        return 0;
    };
    Command parsed;
    if (command == nullptr || !ParseCommand(command, parsed))
        return fail("Unknown command (SAVE n, SAVD n, UIDL n, DELE n or QUIT)");
    if (parsed.verb == Command::Quit) {
        std::unique_ptr<Pop3Session> session(SessionIn(array));
        array->slot[0] = nullptr;
        if (!session || !session->usable) return fail("No session to end");
        std::string reason;
        return Quit(*session, reason) ? 1 : fail(reason);
    }
    std::string_view userText = user ? user : "";
    std::string_view passwordText = password ? password : "";
    if (HasControl(userText)) return fail("Invalid NAME field (control character in the name)");
    if (!passwordText.starts_with(kApopPrefix) && HasControl(passwordText))
        return fail("Invalid PASSWORD field (control character in the password)");

    Pop3Session* session = SessionIn(array);
    if (session == nullptr || session->server != (server ? server : "") ||
        session->user != userText || session->password != passwordText) {
        EndPop3Session(array);
        auto fresh = std::make_unique<Pop3Session>();
        fresh->server = server ? server : "";
        fresh->user = userText;
        fresh->password = passwordText;
        std::string reason;
        if (!LogIn(*fresh, reason)) {
            Quit(*fresh);
            WriteReason(error, MailErrorBytes, reason);
            return 0;
        }
        session = fresh.release();
        array->slot[0] = reinterpret_cast<char*>(session);
    }
    std::string reason;
    switch (parsed.verb) {
        case Command::Uid:
            if (!ReadUids(*session, reason) || !Exists(*session, parsed.number, reason))
                return fail(reason);
            {
                const auto index = static_cast<std::size_t>(parsed.number - 1);
                SetSlot(array, 1, index < session->uids.size() ? session->uids[index] : "");
            }
            return 1;
        case Command::Delete:
            if (!Exists(*session, parsed.number, reason) ||
                !Delete(*session, parsed.number, reason))
                return fail(reason);
            return 1;
        default: {
            std::string path;
            if (!Retrieve(*session, parsed, directory ? directory : "", path, reason))
                return fail(reason);
            SetSlot(array, 1, path);
            return 1;
        }
    }
}

}  // namespace

int BPOP3(const char* server, const char* user, const char* password, const char* command,
          const char* directory, MailArray* array, char* error) {
    if (array == nullptr) return 0;
    try {
        return Pop3Call(server, user, password, command, directory, array, error);
    } catch (const std::bad_alloc&) {
        // Whatever a server sends, the run goes on and the window stays.
        mail::AbandonPop3Session(array);
        mail::WriteReason(error, MailErrorBytes, "Out of memory");
        return 0;
    }
}
