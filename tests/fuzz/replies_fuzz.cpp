// Feeds arbitrary server output, cut into reads of varying size, to the reply readers (EHLO
// extensions and AUTH challenges included) and the POP3 transfer. Server words must come out on one
// line of printable ASCII.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mail/connection.h"
#include "mail/mail.h"
#include "mail/reply.h"

namespace {

// Counts every byte handed to it and returns false once the total reaches 1 << 20 (1048576), so
// from then on each write reports failure to the transfer.
class CountingSink : public mail::MessageSink {
public:
    bool Write(std::string_view bytes) override {
        m_bytes += bytes.size();
        return m_bytes < 1 << 20;
    }

private:
    std::size_t m_bytes = 0;
};

// Traps on any byte outside 0x20..0x7E, so CR, LF, tab and DEL all fail. Where char is signed,
// bytes above 0x7F are negative and the first test catches them.
void CheckOneLine(std::string_view text) {
    for (char c : text)
        if (c < 0x20 || c > 0x7E) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets the read size from 1 to 16; for example, 35 gives 35 % 16 + 1 = 4 bytes
    // per read. The remaining bytes are the server output.
    std::size_t chunk = data[0] % 16 + 1;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    // Each reader below gets a fresh MemorySource over the same input, so each one starts at the
    // first byte.
    mail::MemorySource smtpSource(input, chunk);
    mail::LineReader smtp(smtpSource);
    for (;;) {
        mail::SmtpReply reply = mail::ReadSmtpReply(smtp, 20);
        CheckOneLine(reply.text);
        if (reply.code < 0 || reply.code > 999) __builtin_trap();
        for (const std::string& line : reply.lines) CheckOneLine(line);
        // What EHLO offers and AUTH challenges come from the same replies.
        for (const std::string& mechanism : mail::ParseExtensions(reply).auth) {
            CheckOneLine(mechanism);
            if (mechanism.empty() || mechanism.find(' ') != std::string::npos) __builtin_trap();
        }
        std::string challenge;
        // A challenge taken from a reply may not be longer than that reply's text.
        if (mail::AuthChallenge(reply, challenge) && challenge.size() > reply.text.size())
            __builtin_trap();
        // Replies are read one after another until the first one that does not end with
        // ReadStatus::Ok.
        if (reply.status != mail::ReadStatus::Ok) break;
    }

    mail::MemorySource pop3Source(input, chunk);
    mail::LineReader pop3(pop3Source);
    mail::Pop3Status status = mail::ReadPop3Status(pop3);
    CheckOneLine(mail::CleanServerText(status.line));
    std::string timestamp = mail::ApopTimestamp(status.line);
    if (!timestamp.empty() && (timestamp.front() != '<' || timestamp.back() != '>'))
        __builtin_trap();
    mail::StatCount(status.line);
    CountingSink sink;
    mail::ReadStatus broken = mail::ReadStatus::Ok;
    // The transfer is repeated until ReadMultiline reports Broken. The sink's limit and the 1 <<
    // 20 argument both bound how much one transfer may pass on.
    while (mail::ReadMultiline(pop3, sink, broken, 1 << 20) != mail::TransferResult::Broken) {
    }
    mail::MemorySource listSource(input, chunk);
    mail::LineReader list(listSource);
    std::vector<long long> sizes;
    mail::ReadListSizes(list, 50, sizes, broken);
    // ReadListSizes was given 50 as its limit, so more entries than that would mean the limit was
    // ignored.
    if (sizes.size() > 50) __builtin_trap();
    mail::MemorySource uidSource(input, chunk);
    mail::LineReader uidList(uidSource);
    std::vector<std::string> uids;
    mail::ReadUidList(uidList, 50, uids, broken);
    if (uids.size() > 50) __builtin_trap();
    // WriteReason is given the buffer's size; strlen also requires the result to end in a
    // terminator inside the buffer.
    char error[MailErrorBytes];
    mail::WriteReason(error, sizeof error, input);
    if (std::strlen(error) > MailErrorBytes - 1) __builtin_trap();
    return 0;
}
