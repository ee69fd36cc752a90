/*
 * Fetches one message from a POP3 server into a new file and keeps the logged-in session between
 * calls. BPOP3 parses SAVE n or SAVD n. It reuses the session held in the array's slot 0 when
 * server, user and password all match; otherwise it ends that session and logs in anew. LogIn
 * connects, switches to TLS on port 995 or through STLS, authenticates with APOP or USER and PASS,
 * then reads STAT and LIST. Retrieve saves message n through MessageFile and sends DELE for SAVD.
 */
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/delete_file.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/system_text.h"
#include "transport/connection.h"
#include "transport/digest.h"
#include "transport/mail.h"
#include "transport/mail_array.h"
#include "transport/pop3_session.h"
#include "transport/reply.h"
#include "transport/tls.h"

namespace mail {
namespace {

// A password that starts with these bytes asks for APOP. The bytes after them are the secret
// hashed into the digest.
constexpr std::string_view kApopPrefix = "a ";
constexpr std::string_view kImplicitTlsPort = "995";  // POP3S: TLS from the first byte

struct Pop3Session {
    std::string server;
    std::string user;
    std::string password;  // as passed, with the APOP prefix when there is one
    Connection connection;
    LineReader reader{connection};
    long messageCount = 0;
    std::vector<long long> sizes;  // from LIST; -1 where the server gave none
    bool usable = false;           // false once a transfer broke off: no QUIT then
};

// Slot 0 holds the session pointer, or null; the array carries it from one call to the next.
Pop3Session* SessionIn(MailArray* array) {
    return reinterpret_cast<Pop3Session*>(array->slot[0]);
}

struct Command {
    bool remove = false;
    long number = 0;
};

// Accepts exactly "SAVE " or "SAVD " followed by decimal digits up to the end. The size check
// guarantees at least one byte after the blank. "SAVD 12" gives number 12 with remove set. "SAVE
// +3" fails the first-digit test, "SAVE 3x" fails the end test, and a number too large for long
// fails from_chars.
bool ParseCommand(std::string_view text, Command& command) {
    if (text.size() < 6 || text[4] != ' ') return false;
    std::string_view verb = text.substr(0, 4);
    if (verb != "SAVE" && verb != "SAVD") return false;
    command.remove = verb == "SAVD";
    std::string_view digits = text.substr(5);
    if (digits.front() < '0' || digits.front() > '9') return false;
    auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), command.number);
    return error == std::errc() && end == digits.data() + digits.size();
}

// A CR or LF here would end the command line early, since every command is sent with CR LF
// appended.
bool HasControl(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// "ours (STEP: server words)", the server's part dropped when there is none.
std::string Reason(std::string_view ours, std::string_view step, std::string_view words) {
    // For example, ours "Invalid NAME field" with step "USER" gives "Invalid NAME field (USER: "
    // plus the cleaned server words and ")". With an empty step, only the words go inside the
    // parentheses.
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
    // A cancelled step is reported as "Cancelled (step)", with no further detail.
    if (status == ReadStatus::Interrupted) return Reason("Cancelled", step, "");
    return Reason(step == "greeting" ? "Cant connect Server" : "Connection lost", step,
                  Describe(status));
}

std::string ApopDigest(std::string_view timestamp, std::string_view password) {
    // The digest is the MD5 hex of the greeting's timestamp followed by the password.
    return Md5Hex(std::string(timestamp) + std::string(password));
}

// Sends one command line and reads its status; false (with reason) when the connection fails.
bool Exchange(Pop3Session& session, std::string_view step, std::string_view line,
              Pop3Status& status, std::string& reason) {
    // Any write or read failure marks the session unusable, so Quit later closes it without
    // sending QUIT. A negative reply still returns true, so callers must check status.ok.
    ReadStatus written = session.connection.Write(std::string(line) + "\r\n");
    if (written != ReadStatus::Ok) {
        session.usable = false;
        reason = BrokenReason(step, written);
        return false;
    }
    status = ReadPop3Status(session.reader);
    if (status.status != ReadStatus::Ok) {
        session.usable = false;
        reason = BrokenReason(step, status.status);
        return false;
    }
    return true;
}

// Collects the lines of a CAPA answer.
class CapabilitySink : public MessageSink {
public:
    // Never refuses bytes, so the capability read can fail only by breaking off or by growing too
    // large.
    bool Write(std::string_view bytes) override {
        text += bytes;
        return true;
    }
    std::string text;
};

bool OffersStls(std::string_view capabilities) {
    while (!capabilities.empty()) {
        std::size_t end = capabilities.find('\n');
        std::string_view line = capabilities.substr(0, end);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line == "STLS") return true;
        if (end == std::string_view::npos) break;
        capabilities.remove_prefix(end + 1);
    }
    return false;
}

// Asks for the server's capabilities and switches to TLS when STLS is among them; a server
// that does not know CAPA or offers no STLS stays plain, as old local servers do.
bool StartTlsWhenOffered(Pop3Session& session, std::string& reason) {
    Pop3Status status;
    if (!Exchange(session, "CAPA", "CAPA", status, reason)) return false;
    // A negative reply means the server does not know CAPA, and the session goes on in plain text.
    if (!status.ok) return true;
    CapabilitySink capabilities;
    ReadStatus broken = ReadStatus::Ok;
    // No honest server's capabilities come near this size.
    constexpr long long kMaxCapabilityBytes = 65536;
    TransferResult transfer =
        ReadMultiline(session.reader, capabilities, broken, kMaxCapabilityBytes);
    // Going past the cap is reported like a failed read. Either way the position in the stream is
    // lost, so the session becomes unusable.
    if (transfer != TransferResult::Complete) {
        session.usable = false;
        reason =
            BrokenReason("CAPA", transfer == TransferResult::Broken ? broken : ReadStatus::Failed);
        return false;
    }
    if (!OffersStls(capabilities.text) || !TlsAvailable()) return true;
    if (!Exchange(session, "STLS", "STLS", status, reason)) return false;
    if (!status.ok) {
        reason = Reason("STLS refused", "", status.line);
        return false;
    }
    // Bytes already buffered in plain text are dropped before the handshake, so none of them is
    // read as part of the TLS stream.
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
    // 110 is the POP3 port given to Open. The TLS test below uses the connection's own port().
    if (!session.connection.Open(session.server, "110", why)) {
        reason = Reason("Cant connect Server", "", why);
        return false;
    }
    // From here on, a failure leaves usable true unless the connection itself broke. After a
    // refusal, BPOP3's call to Quit therefore still sends QUIT.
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
    if (!session.connection.IsEncrypted() && !StartTlsWhenOffered(session, reason)) return false;
    Pop3Status status;
    std::string_view password = session.password;
    if (password.starts_with(kApopPrefix)) {
        // APOP needs the timestamp from the greeting. Without one, the password is not sent in any
        // form.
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
    // A negative count from StatCount is treated like a refused STAT.
    session.messageCount = StatCount(status.line);
    if (!status.ok || session.messageCount < 0) {
        reason = Reason("Mailbox not readable", "STAT", status.line);
        return false;
    }
    // The sizes let a message too large be left on the server before any of it is read.
    if (!Exchange(session, "LIST", "LIST", status, reason)) return false;
    ReadStatus broken = ReadStatus::Ok;
    if (status.ok && !ReadListSizes(session.reader, session.messageCount, session.sizes, broken)) {
        session.usable = false;
        reason = BrokenReason("LIST", broken);
        return false;
    }
    // When LIST is refused, every size is -1. That never exceeds MaxMessageBytes, so no message is
    // refused before RETR.
    if (!status.ok) session.sizes.assign(static_cast<std::size_t>(session.messageCount), -1);
    return true;
}

void Quit(Pop3Session& session) {
    session.connection.StartStep();
    if (session.usable) {
        Pop3Status status;
        std::string ignored;
        Exchange(session, "QUIT", "QUIT", status, ignored);
    }
    session.connection.Close();
}

// Writes the message into a new file whose name no other file has, in large blocks.
class MessageFile : public MessageSink {
public:
    bool Create(std::string_view directory, std::string& reason) {
        m_path = std::string(directory);
        // A separator is added only when FileNameOf returns a name for the directory. An empty
        // directory gives a bare file name.
        if (!m_path.empty() && !FileNameOf(m_path).empty()) m_path += PathSeparator;
        m_path += "mail-XXXXXX.eml";
        m_fd = CreateUniqueFile(m_path, 4);
        if (m_fd < 0) reason = Reason("Cannot save the message", "", ErrorNumberText(errno));
        return m_fd >= 0;
    }
    bool Write(std::string_view bytes) override {
        // Bytes are gathered up to 64 KiB before a write. A failed Flush makes Write return false
        // and leaves the error in m_error.
        if (m_buffer.size() + bytes.size() > kBlock && !Flush()) return false;
        m_buffer.append(bytes);
        return true;
    }
    // Complete and closed on disk, or removed with the reason.
    bool Finish(std::string& reason) {
        bool ok = Flush();
        // A close error counts only when the flush succeeded, so the first error is the one
        // reported.
        if (close(m_fd) != 0 && ok) {
            m_error = errno;
            ok = false;
        }
        m_fd = -1;
        if (!ok) Discard(reason);
        return ok;
    }
    void Discard(std::string& reason) {
        // A reason that is already set is kept, so a protocol error is not replaced by a file
        // error.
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

    // Short writes are resumed and EINTR is retried. A write that returns 0 is recorded as EIO.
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
    // The range check must come before sizes is indexed with number - 1.
    if (command.number < 1 || command.number > session.messageCount) {
        reason = number + " does not exist.";
        return false;
    }
    long long size = session.sizes[static_cast<std::size_t>(command.number - 1)];
    if (size > MaxMessageBytes()) {
        reason = "Message too large (" + number + ": " + std::to_string(size) + " bytes)";
        return false;
    }
    // The file is created before RETR, so a message is never requested when there is nowhere to
    // put it.
    MessageFile file;
    if (!file.Create(directory, reason)) return false;
    std::string step = "RETR " + number;
    session.connection.StartStep();
    Pop3Status status;
    if (!Exchange(session, step, step, status, reason)) {
        file.Discard(reason);
        return false;
    }
    if (!status.ok) {
        // m_error is still 0 here, so Discard leaves reason empty, and the server's refusal is
        // written next.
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
    // DELE is sent only after the file is complete on disk. If DELE fails, the saved file is
    // removed, so the call reports the message as not saved while it stays on the server.
    if (command.remove) {
        std::string dele = "DELE " + number;
        session.connection.StartStep();
        if (!Exchange(session, dele, dele, status, reason) || !status.ok) {
            // An empty reason means the server refused DELE. Otherwise Exchange has already
            // described the broken connection.
            if (reason.empty()) reason = Reason("Message not deleted", dele, status.line);
            DeleteFile(file.path());
            return false;
        }
    }
    path = file.path();
    return true;
}

}  // namespace

long long& MaxMessageBytes() {
    // 100 MiB, that is 104857600 bytes. The limit is returned by reference, so callers can change
    // it.
    static long long bytes = 100LL * 1024 * 1024;
    return bytes;
}

void EndPop3Session(MailArray* array) {
    // The slot is cleared before QUIT, and the session is freed when the pointer leaves scope. An
    // empty slot does nothing.
    std::unique_ptr<Pop3Session> session(SessionIn(array));
    array->slot[0] = nullptr;
    if (session) Quit(*session);
}

void AbandonPop3Session(MailArray* array) {
    std::unique_ptr<Pop3Session> session(SessionIn(array));
    array->slot[0] = nullptr;
    // Closes without QUIT, so under POP3 the deletions sent in this session are not committed.
    if (session) session->connection.Close();
}

}  // namespace mail

int BPOP3(const char* server, const char* user, const char* password, const char* command,
          const char* directory, MailArray* array, char* error) {
    using namespace mail;
    // Without an array there is nowhere to keep a session, so 0 is returned and no reason is
    // written.
    if (array == nullptr) return 0;
    ReleaseSlots(array);
    // A session that still works stays open: its QUIT, which commits the deletions, is left
    // to BFreeArray, after the caller has made its records safe. A broken one is dropped.
    auto fail = [&](const std::string& reason) {
        Pop3Session* open = SessionIn(array);
        if (open && !open->usable) AbandonPop3Session(array);
        WriteReason(error, MailErrorBytes, reason);
        return 0;
    };
    Command parsed;
    if (command == nullptr || !ParseCommand(command, parsed))
        return fail("Unknown command (SAVE n or SAVD n)");
    std::string_view userText = user ? user : "";
    std::string_view passwordText = password ? password : "";
    if (HasControl(userText)) return fail("Invalid NAME field (control character in the name)");
    // An APOP password is only hashed and never sent, so control bytes in it are allowed.
    if (!passwordText.starts_with(kApopPrefix) && HasControl(passwordText))
        return fail("Invalid PASSWORD field (control character in the password)");

    Pop3Session* session = SessionIn(array);
    if (session == nullptr || session->server != (server ? server : "") ||
        session->user != userText || session->password != passwordText) {
        // Any earlier session is ended with QUIT before the new login, which commits its
        // deletions.
        EndPop3Session(array);
        auto fresh = std::make_unique<Pop3Session>();
        fresh->server = server ? server : "";
        fresh->user = userText;
        fresh->password = passwordText;
        std::string reason;
        if (!LogIn(*fresh, reason)) {
            // A failed login is closed at once, with QUIT when the connection still works. The
            // fresh session is then freed, and slot 0 stays empty.
            Quit(*fresh);
            WriteReason(error, MailErrorBytes, reason);
            return 0;
        }
        session = fresh.release();
        array->slot[0] = reinterpret_cast<char*>(session);
    }
    std::string path;
    std::string reason;
    // A failed retrieval keeps a working session open for the next call.
    if (!Retrieve(*session, parsed, directory ? directory : "", path, reason)) return fail(reason);
    // The path of the saved file goes in slot 1.
    SetSlot(array, 1, path);
    return 1;
}
