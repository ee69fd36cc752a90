/*
 * Turns SMTP and POP3 server replies, read through a LineReader, into plain results, and cleans
 * server text so it can be shown and logged. An SMTP reply is gathered into an SmtpReply whose
 * per-line texts feed ParseExtensions and AuthChallenge. POP3 status lines, STAT counts, LIST and
 * UIDL answers and RETR bodies are each read by one call, so callers must read replies in the
 * order their commands went out. LIST and UIDL share one line reader that takes at most one line
 * per message. Nothing is kept between calls.
 */
#include "mail/reply.h"

#include <algorithm>
#include <utility>

#include "mime/mime_codec.h"
#include "text/sjis.h"

namespace mail {

std::string CleanServerText(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            clean.push_back(' ');
        else if (byte > 0x7F)
            clean.push_back('?');
        else
            clean.push_back(c);
    }
    std::size_t first = clean.find_first_not_of(' ');
    // Empty or all-blank input gives an empty string.
    if (first == std::string::npos) return "";
    std::size_t last = clean.find_last_not_of(' ');
    return clean.substr(first, last - first + 1);
}

void WriteReason(char* error, std::size_t capacity, std::string_view text) {
    if (error == nullptr || capacity == 0) return;
    // One byte is kept for the terminating zero, so a capacity of 1 writes only the zero.
    std::string_view cut = sjis::CutToBytes(text, capacity - 1);
    cut.copy(error, cut.size());
    error[cut.size()] = '\0';
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Every line read is appended to text, even one that turns out to be garbage. For "250-mx hello"
// then "250 PIPELINING", lines become {"mx hello", "PIPELINING"}, code 250, and text "250-mx hello
// 250 PIPELINING".
SmtpReply ReadSmtpReply(LineReader& reader, int maxLines) {
    SmtpReply reply;
    std::string line;
    for (int lines = 0; lines < maxLines; ++lines) {
        reply.status = reader.ReadLine(line, kMaxReplyLine);
        if (reply.status != ReadStatus::Ok) {
            reply.code = 0;
            return reply;
        }
        bool coded = line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]);
        std::string clean = CleanServerText(line);
        if (!reply.text.empty()) reply.text += ' ';
        reply.text += clean;
        if (!coded) return SmtpReply{0, reply.text, ReadStatus::Ok, {}};
        reply.lines.push_back(
            CleanServerText(std::string_view(line).substr(line.size() > 3 ? 4 : 3)));
        int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        // A continuation line whose code differs from the first makes the whole reply garbage, and
        // its collected lines are dropped.
        if (lines > 0 && code != reply.code) return SmtpReply{0, reply.text, ReadStatus::Ok, {}};
        reply.code = code;
        if (line.size() < 4 || line[3] != '-') return reply;
    }
    // Running past maxLines without a final line gives code 0 but status Ok, and text keeps what
    // was read.
    reply.code = 0;
    return reply;
}

namespace {

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The blank-separated words of a line.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        std::size_t end = line.find(' ');
        words.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return words;
}

bool IsBase64Text(std::string_view text) {
    for (char c : text) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter && c != '+' && c != '/' && c != '=') return false;
    }
    return true;
}

}  // namespace

SmtpExtensions ParseExtensions(const SmtpReply& ehlo) {
    SmtpExtensions offered;
    if (ehlo.code / 100 != 2) return offered;
    // The first line greets; each further line names one extension and its parameters.
    for (std::size_t i = 1; i < ehlo.lines.size(); ++i) {
        std::vector<std::string_view> words = Words(ehlo.lines[i]);
        if (words.empty()) continue;
        std::string keyword = UpperCase(words[0]);
        if (keyword == "STARTTLS") offered.startTls = true;
        if (keyword == "PIPELINING") offered.pipelining = true;
        if (keyword != "AUTH") continue;
        for (std::size_t w = 1; w < words.size(); ++w) {
            std::string mechanism = UpperCase(words[w]);
            // Mechanisms are compared after upper-casing, so "plain" and "PLAIN" are kept once, in
            // the order offered.
            if (std::find(offered.auth.begin(), offered.auth.end(), mechanism) ==
                offered.auth.end())
                offered.auth.push_back(std::move(mechanism));
        }
    }
    return offered;
}

bool AuthChallenge(const SmtpReply& reply, std::string& challenge) {
    challenge.clear();
    if (reply.code != 334 || reply.lines.size() != 1) return false;
    const std::string& text = reply.lines[0];
    if (!IsBase64Text(text)) return false;
    mime::Base64Decoder decoder;
    decoder.Decode(text, challenge);
    decoder.Finish(challenge);
    return true;
}

Pop3Status ReadPop3Status(LineReader& reader) {
    Pop3Status result;
    std::string line;
    result.status = reader.ReadLine(line, kMaxReplyLine);
    if (result.status != ReadStatus::Ok) return result;
    result.ok = line.starts_with("+OK");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    result.line = std::move(line);
    return result;
}

std::string ApopTimestamp(std::string_view greeting) {
    // The timestamp has the form of a message id; a server may show other <...> before it.
    // Only printable ASCII with an '@' is taken: the digest must not be made over bytes a
    // peer chose freely.
    for (std::size_t open = greeting.find('<'); open != std::string_view::npos;
         open = greeting.find('<', open + 1)) {
        const std::size_t close = greeting.find('>', open);
        if (close == std::string_view::npos) break;
        std::string_view candidate = greeting.substr(open, close - open + 1);
        // Given "<a <b@c>", the candidate "<a <b@c>" holds a second '<' and is skipped. The loop
        // then tries the next '<' and returns "<b@c>".
        if (candidate.find('<', 1) != std::string_view::npos) continue;
        const bool printable = std::all_of(candidate.begin(), candidate.end(),
                                           [](char c) { return c > 0x20 && c < 0x7F; });
        if (printable && candidate.find('@') != std::string_view::npos)
            return std::string(candidate);
    }
    return "";
}

long StatCount(std::string_view statLine) {
    if (!statLine.starts_with("+OK ")) return -1;
    std::string_view rest = statLine.substr(4);
    long count = 0;
    std::size_t i = 0;
    for (; i < rest.size() && IsDigit(rest[i]); ++i) {
        // The check comes before multiplying, so count stays at most 1000000009, which fits a
        // 32-bit long. "+OK 3 1024" gives 3, and "+OK x" gives -1.
        if (count > 100000000) return -1;
        count = count * 10 + (rest[i] - '0');
    }
    return i == 0 ? -1 : count;
}

TransferResult ReadMultiline(LineReader& reader, MessageSink& sink, ReadStatus& status,
                             long long maxBytes) {
    constexpr std::size_t kPiece = 65536;
    std::string piece;
    bool atLineStart = true;
    bool sinkFailed = false;
    // total counts only the earlier pieces, so the piece that crosses maxBytes is still handed to
    // the sink; TooLarge comes on the next turn.
    for (long long total = 0;; total += static_cast<long long>(piece.size())) {
        if (total > maxBytes) return TransferResult::TooLarge;
        piece.clear();
        status = reader.ReadPiece(piece, kPiece);
        if (status != ReadStatus::Ok) return TransferResult::Broken;
        std::string_view bytes = piece;
        // atLineStart carries over from the previous piece, so only a real line start is unstuffed
        // ("..x\r\n" becomes ".x\r\n"). The end is recognised only when a whole piece is the dot
        // line.
        if (atLineStart && bytes.front() == '.') {
            if (bytes == ".\r\n" || bytes == ".\n")
                return sinkFailed ? TransferResult::SinkFailed : TransferResult::Complete;
            bytes.remove_prefix(1);
        }
        atLineStart = piece.back() == '\n';
        // After the sink fails, nothing more is written, but reading goes on to the end line.
        if (!sinkFailed && !bytes.empty()) sinkFailed = !sink.Write(bytes);
    }
}

namespace {

// Reads the "n rest" lines of a multi-line LIST or UIDL answer up to its "." line and hands
// each whose n names a message (1..messageCount) to take. At most one line per message and
// the end line; more is garbage (false), as is a broken connection.
template <typename Take>
bool ReadNumberedLines(LineReader& reader, long messageCount, ReadStatus& status, Take take) {
    std::string line;
    // Reads at most messageCount entries plus the end line. With a count of 2, the lines "1 120",
    // "2 300" and "." take three turns. A server that sends more gets false.
    for (long lines = 0; lines <= messageCount; ++lines) {
        status = reader.ReadLine(line, kMaxReplyLine);
        if (status != ReadStatus::Ok) return false;
        if (line == ".\r\n" || line == ".\n") return true;
        long number = 0;
        std::size_t i = 0;
        // Stops taking digits once number reaches 100000000, so a longer number leaves a digit at
        // i and the line is skipped.
        for (; i < line.size() && IsDigit(line[i]) && number < 100000000; ++i)
            number = number * 10 + (line[i] - '0');
        // A skipped line still counts toward the line limit.
        if (i == 0 || i >= line.size() || line[i] != ' ' || number < 1 || number > messageCount)
            continue;
        std::string_view rest = std::string_view(line).substr(i + 1);
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
        take(number, rest);
    }
    return false;
}

}  // namespace

bool ReadListSizes(LineReader& reader, long messageCount, std::vector<long long>& sizes,
                   ReadStatus& status) {
    sizes.clear();
    // Grown by the lines that arrive, never to the count the server claims.
    return ReadNumberedLines(reader, messageCount, status, [&](long number, std::string_view rest) {
        long long size = 0;
        std::size_t i = 0;
        // Caps the size below 2^50. A rest that does not start with a digit leaves the message
        // without a size.
        for (; i < rest.size() && IsDigit(rest[i]) && size < (1LL << 50); ++i)
            size = size * 10 + (rest[i] - '0');
        if (i == 0) return;
        // Gaps are filled with -1: a lone "3 500" gives {-1, -1, 500}. A repeated number
        // overwrites the earlier size.
        if (sizes.size() < static_cast<std::size_t>(number))
            sizes.resize(static_cast<std::size_t>(number), -1);
        sizes[static_cast<std::size_t>(number - 1)] = size;
    });
}

bool ReadUidList(LineReader& reader, long messageCount, std::vector<std::string>& uids,
                 ReadStatus& status) {
    uids.clear();
    const bool complete =
        ReadNumberedLines(reader, messageCount, status, [&](long number, std::string_view uid) {
            const bool valid =
                !uid.empty() && uid.size() <= 70 &&
                std::all_of(uid.begin(), uid.end(), [](char c) { return c > 0x20 && c < 0x7F; });
            if (!valid) return;
            if (uids.size() < static_cast<std::size_t>(number))
                uids.resize(static_cast<std::size_t>(number));
            uids[static_cast<std::size_t>(number - 1)] = uid;
        });
    // A UID given to two messages names neither.
    std::vector<std::string> sorted = uids;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].empty() || sorted[i] != sorted[i - 1]) continue;
        for (std::string& uid : uids)
            if (uid == sorted[i]) uid.clear();
    }
    return complete;
}

}  // namespace mail
