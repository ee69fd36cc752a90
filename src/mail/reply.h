// Reading server replies (SMTP and POP3) and turning them into reasons for the user.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mail/connection.h"

namespace mail {

// Longest reply line kept; the rest of a longer line is dropped.
constexpr std::size_t kMaxReplyLine = 1024;

// A server's words made safe to show and to log: CR, LF and other control bytes become
// blanks, bytes outside printable ASCII become '?', the ends are trimmed.
std::string CleanServerText(std::string_view text);

// Writes text into error (capacity bytes with the terminating zero), cut at a character
// boundary. A null error is allowed.
void WriteReason(char* error, std::size_t capacity, std::string_view text);

struct SmtpReply {
    int code = 0;      // 0 when the reply could not be read or was not a reply
    std::string text;  // the reply's lines, cleaned and joined by blanks
    ReadStatus status = ReadStatus::Ok;
    std::vector<std::string> lines;  // each line cleaned, without its code and separator
};

// Reads one SMTP reply, following "250-" continuation lines to the final "250 " line. A
// reply of more than maxLines lines, or lines without a three-digit code, count as garbage
// (code 0).
SmtpReply ReadSmtpReply(LineReader& reader, int maxLines = 200);

// What a server's EHLO reply offers of what the client uses.
struct SmtpExtensions {
    bool startTls = false;
    bool pipelining = false;        // commands may go out without waiting for each reply
    std::vector<std::string> auth;  // SASL mechanisms, upper case ("PLAIN", "CRAM-MD5")
};
SmtpExtensions ParseExtensions(const SmtpReply& ehlo);

// The decoded bytes of an AUTH challenge ("334 PDEyMzQ+"); false when the reply is not a
// challenge or its text is not base64.
bool AuthChallenge(const SmtpReply& reply, std::string& challenge);

struct Pop3Status {
    bool ok = false;
    std::string line;  // the status line without its line end, as sent ("-ERR No such message")
    ReadStatus status = ReadStatus::Ok;
};

// Reads one POP3 status line ("+OK ..." or "-ERR ...").
Pop3Status ReadPop3Status(LineReader& reader);

// The APOP timestamp of a POP3 greeting, angle brackets included: the first <...> of printable
// ASCII holding an '@'; empty when there is none.
std::string ApopTimestamp(std::string_view greeting);

// The message count of a STAT reply ("+OK 3 1024"); -1 when the reply does not say.
long StatCount(std::string_view statLine);

// What a multi-line POP3 transfer (RETR) does with the message's bytes.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual bool Write(std::string_view bytes) = 0;
};

enum class TransferResult { Complete, SinkFailed, Broken, TooLarge };

// Copies a multi-line POP3 response up to its terminating "." line into sink, undoing the
// dot-stuffing and keeping every line end exactly as the server sent it. When the sink
// fails, the rest is still read, so the session stays usable. On Broken, status says how the
// connection failed. More than maxBytes stops the transfer at once (TooLarge): an endless
// response cannot fill the disk, and the rest of it is never read.
TransferResult ReadMultiline(LineReader& reader, MessageSink& sink, ReadStatus& status,
                             long long maxBytes);

// The sizes of a multi-line LIST response ("1 120" lines up to "."), indexed by message
// number - 1, as far as the lines go; a message without a line has -1 or no entry. Broken or
// garbled: false.
bool ReadListSizes(LineReader& reader, long messageCount, std::vector<long long>& sizes,
                   ReadStatus& status);

// The unique ids of a multi-line UIDL response ("1 whqtswO00WBw418f9t5JxYwZ" lines up to
// "."), indexed like ReadListSizes. An id that is not 1 to 70 printable ASCII bytes, or that
// two messages share, is left empty.
bool ReadUidList(LineReader& reader, long messageCount, std::vector<std::string>& uids,
                 ReadStatus& status);

}  // namespace mail
