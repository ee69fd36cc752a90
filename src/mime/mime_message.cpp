#include "mime/mime_message.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "mail/mail_array.h"
#include "mime/mime_attachments.h"
#include "mime/mime_header.h"
#include "mime/mime_html.h"
#include "mime/mime_transfer.h"
#include "platform/files.h"
#include "platform/system_text.h"
#include "text/sjis.h"

namespace mime {
namespace {

// A message line longer than this comes in pieces, so memory stays flat whatever it holds.
constexpr std::size_t kPieceBytes = 64 * 1024;
// A header field longer than this is cut: no real mailer writes one, and the message must
// not be held whole because of it.
constexpr std::size_t kMaxFieldBytes = 64 * 1024;
// Deeper nesting of multiparts is read as the text of the innermost one.
constexpr std::size_t kMaxDepth = 32;

struct Piece {
    std::string_view text;
    bool atLineStart;
    bool lineEnds;
};

// The message's lines without their ends, which may be CR LF, LF or a CR alone.
class MessageReader {
public:
    explicit MessageReader(mail::ByteSource& source) : m_reader(source) {}

    bool Next(Piece& piece) {
        while (m_rest.empty()) {
            if (m_ended) return false;
            // A read error ends the message where it broke off.
            m_ended = m_reader.NextPiece(m_rest, kPieceBytes) != mail::ReadStatus::Ok;
            if (m_afterCr && m_rest.starts_with('\n')) m_rest.remove_prefix(1);
            m_afterCr = false;
        }
        // The reader's piece ends at its only LF, if any: only a CR can come sooner.
        const void* cr = std::memchr(m_rest.data(), '\r', m_rest.size());
        if (cr == nullptr) {
            const bool lineEnds = m_rest.back() == '\n';
            // Without a break: cut by the piece size, or a message without a final break.
            Give(piece, lineEnds ? m_rest.substr(0, m_rest.size() - 1) : m_rest,
                 lineEnds || m_ended);
            m_rest = {};
            return true;
        }
        const std::size_t end = static_cast<const char*>(cr) - m_rest.data();
        Give(piece, m_rest.substr(0, end), true);
        std::size_t next = end + 1;
        if (next == m_rest.size()) {
            m_afterCr = true;  // its LF, if any, starts the next piece
        } else if (m_rest[next] == '\n') {
            ++next;
        }
        m_rest.remove_prefix(next);
        return true;
    }

private:
    void Give(Piece& piece, std::string_view text, bool lineEnds) {
        piece = {text, m_atLineStart, lineEnds};
        m_atLineStart = lineEnds;
    }

    mail::LineReader m_reader;
    std::string_view m_rest;
    bool m_ended = false;
    bool m_afterCr = false;
    bool m_atLineStart = true;
};

// An open file, read by the message reader and closed with it.
class FileSource final : public mail::ByteSource {
public:
    explicit FileSource(int fd) : m_fd(fd) {}
    ~FileSource() override { close(m_fd); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    mail::ReadStatus Read(char* buffer, std::size_t size, std::size_t& read) override {
        ssize_t n;
        do {
            n = ::read(m_fd, buffer, size);
        } while (n < 0 && errno == EINTR);
        read = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n > 0    ? mail::ReadStatus::Ok
               : n == 0 ? mail::ReadStatus::Closed
                        : mail::ReadStatus::Failed;
    }

private:
    int m_fd;
};

// Counts an attachment's decoded bytes where there is no folder to save them in.
class ByteCounter final : public ByteSink {
public:
    void Write(std::string_view bytes) override { count += bytes.size(); }
    void Close() override {}
    std::size_t count = 0;
};

bool IsBlankOnly(std::string_view s) {
    for (char c : s) {
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

// "name:" with printable ASCII in the name (blanks before the colon tolerated).
bool LooksLikeField(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] > ' ' && line[i] < 0x7F && line[i] != ':') ++i;
    if (i == 0) return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return i < line.size() && line[i] == ':';
}

// The header lines shown at the top, in this order.
struct ShownField {
    std::string_view name;
    std::string_view key;  // the name in lower case
};
constexpr std::array<ShownField, 5> kShownFields = {
    {{"Date", "date"}, {"From", "from"}, {"To", "to"}, {"Cc", "cc"}, {"Subject", "subject"}}};

class MessageDecoder {
public:
    // depth: how many messages this one is forwarded inside. Attachments go to folder,
    // when there is one.
    MessageDecoder(MessageLines& lines, AttachmentFolder* folder, std::size_t depth = 0)
        : m_lines(lines), m_folder(folder), m_depth(depth) {}

    void Line(const Piece& piece) {
        if (piece.atLineStart && piece.lineEnds && !m_frames.empty() &&
            piece.text.starts_with("--") && Boundary(piece.text)) {
            return;
        }
        switch (m_state) {
            case State::Headers:
                HeaderLine(piece);
                break;
            case State::Body:
                if (m_forwarded != nullptr) {
                    m_forwarded->Line(piece);
                } else if (m_transfer != nullptr) {
                    m_transfer->Line(piece.text, piece.lineEnds);
                }
                break;
            case State::Skip:
                break;
        }
    }

    // Ends the message. The break after its last line is part of the text, unless the
    // message is a part and a delimiter line follows, which owns that break.
    void Finish(bool lastBreakIsText = true) { EndPart(lastBreakIsText); }

private:
    enum class State { Headers, Body, Skip };
    // Preamble: the text before a multipart's first delimiter, shown only when none follows.
    enum class Role { Text, Html, Attachment, Forwarded, Preamble, Hidden };

    // One open multipart.
    struct Frame {
        std::string boundary;
        bool alternative;
        bool digest;
        bool hidden;               // its parts are an alternative not chosen
        MessageLines::Mark start;  // where its output begins
        bool answered;             // (alternative) a plain text part has been shown
        std::size_t plainAtPartStart;
        bool delimited = false;  // a delimiter line has been seen
    };

    struct PartFields {
        std::string type, encoding, disposition;
    };

    void HeaderLine(const Piece& piece) {
        const std::string_view text = piece.text;
        if (!piece.atLineStart) {
            AppendField(text);
        } else if (text.empty()) {
            CommitField();
            BeginBody();
        } else if (text[0] == ' ' || text[0] == '\t') {
            if (!m_field.empty()) AppendField(text);  // folded: the break goes, the blank stays
        } else if (LooksLikeField(text)) {
            CommitField();
            AppendField(text);
        } else {
            // Text where a field should be: the header ended without its empty line, and
            // this line (perhaps a boundary) is the first after it.
            CommitField();
            BeginBody();
            Line(piece);
        }
    }

    void AppendField(std::string_view text) {
        if (m_field.size() < kMaxFieldBytes) {
            m_field.append(text.substr(0, kMaxFieldBytes - m_field.size()));
        }
    }

    void CommitField() {
        const std::size_t colon = m_field.find(':');
        if (colon == std::string::npos) return;
        std::string name = sjis::ToLower(m_field.substr(0, colon));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        std::string value = m_field.substr(colon + 1);
        m_field.clear();
        if (name == "content-type") {
            if (m_fields.type.empty()) m_fields.type = std::move(value);
        } else if (name == "content-transfer-encoding") {
            if (m_fields.encoding.empty()) m_fields.encoding = std::move(value);
        } else if (name == "content-disposition") {
            if (m_fields.disposition.empty()) m_fields.disposition = std::move(value);
        } else if (m_inMessageHeader) {
            for (std::size_t i = 0; i < kShownFields.size(); ++i) {
                if (name == kShownFields[i].key) m_shown[i].push_back(std::move(value));
            }
        }
    }

    void ShowMessageHeader() {
        for (std::size_t i = 0; i < kShownFields.size(); ++i) {
            for (const std::string& value : m_shown[i]) {
                m_lines.Add(std::string(kShownFields[i].name) + ": " + DecodeHeaderText(value));
            }
        }
        m_lines.Add("");
    }

    void BeginBody() {
        if (m_inMessageHeader) {
            m_inMessageHeader = false;
            ShowMessageHeader();
        }
        Frame* parent = m_frames.empty() ? nullptr : &m_frames.back();
        const bool hidden = parent != nullptr && (parent->hidden || parent->answered);
        const std::string_view defaultType =
            parent != nullptr && parent->digest ? "message/rfc822" : "text/plain";
        const StructuredField type(m_fields.type.empty() ? defaultType : m_fields.type);
        std::string kind = type.Word().find('/') == std::string::npos ? "text/plain" : type.Word();
        if (kind.starts_with("multipart/")) {
            const std::string boundary = type.Verbatim("boundary");
            if (!boundary.empty() && m_depth + m_frames.size() < kMaxDepth) {
                m_frames.push_back({boundary, kind == "multipart/alternative",
                                    kind == "multipart/digest", hidden, m_lines.Here(), false,
                                    m_plainParts});
                // Decoded as text in case the boundary never comes; dropped when it does.
                m_state = State::Body;
                m_role = hidden ? Role::Hidden : Role::Preamble;
                BuildChain(type.Parameter("charset"));
                return;
            }
            kind = "text/plain";  // no boundary: read it as text
        }
        m_state = State::Body;
        const StructuredField disposition(m_fields.disposition);
        const bool attachment = disposition.Word() == "attachment";
        if (hidden) {
            m_role = Role::Hidden;
        } else if (kind == "text/plain" && !attachment) {
            m_role = Role::Text;
            ++m_plainParts;
            if (parent != nullptr && parent->alternative) {
                m_lines.TruncateTo(parent->start);  // plain text replaces an HTML alternative
                parent->answered = true;
            }
        } else if (kind == "text/html" && !attachment) {
            m_role = Role::Html;
        } else if (kind == "message/rfc822" && m_depth + m_frames.size() < kMaxDepth &&
                   IsIdentityEncoding(m_fields.encoding)) {
            m_role = Role::Forwarded;
        } else {
            m_role = Role::Attachment;
            m_attachmentName = disposition.Parameter("filename");
            if (m_attachmentName.empty()) m_attachmentName = type.Parameter("name");
            if (m_attachmentName.empty()) m_attachmentName = kind;
        }
        BuildChain(type.Parameter("charset"));
    }

    void BuildChain(std::string_view charset) {
        ByteSink* sink = nullptr;
        switch (m_role) {
            case Role::Hidden:
                return;
            case Role::Forwarded:
                m_forwarded = std::make_unique<MessageDecoder>(m_lines, m_folder,
                                                               m_depth + m_frames.size() + 1);
                return;
            case Role::Attachment:
                m_counter.count = 0;
                sink = m_folder != nullptr ? &m_folder->Begin(m_attachmentName) : &m_counter;
                break;
            case Role::Text:
            case Role::Preamble:
                m_splitter = std::make_unique<LineSplitter>(m_lines);
                m_charset = MakeCharsetDecoder(charset, *m_splitter);
                sink = m_charset.get();
                break;
            case Role::Html:
                m_splitter = std::make_unique<LineSplitter>(m_lines);
                m_html = std::make_unique<HtmlText>(*m_splitter);
                m_charset = MakeCharsetDecoder(charset, *m_html);
                sink = m_charset.get();
                break;
        }
        m_transfer = MakeTransferDecoder(m_fields.encoding, *sink);
    }

    void EndPart(bool lastBreakIsText) {
        if (m_state == State::Headers) {
            CommitField();
            BeginBody();  // a part cut off inside its header: its body is empty
        }
        if (m_forwarded != nullptr) {
            m_forwarded->Finish(lastBreakIsText);
            m_forwarded.reset();
        }
        if (m_transfer != nullptr) {
            m_transfer->Close(lastBreakIsText);
            if (m_role == Role::Attachment) {
                std::size_t bytes = m_counter.count;
                const std::string shown =
                    m_folder != nullptr ? m_folder->End(bytes) : m_attachmentName;
                m_lines.Add("[添付] " + shown + " (" + std::to_string(bytes) + " bytes)");
            }
        }
        m_transfer.reset();
        m_charset.reset();
        m_html.reset();
        m_splitter.reset();
        m_fields = {};
        m_field.clear();
        m_state = State::Skip;
    }

    // A delimiter line of any open multipart ends the current part (and any multipart
    // nested deeper whose end is missing).
    bool Boundary(std::string_view line) {
        for (std::size_t k = m_frames.size(); k-- > 0;) {
            std::string_view rest = line.substr(2);
            if (!rest.starts_with(m_frames[k].boundary)) continue;
            rest.remove_prefix(m_frames[k].boundary.size());
            const bool closing = rest.starts_with("--");
            if (closing) rest.remove_prefix(2);
            if (!IsBlankOnly(rest)) continue;

            EndPart(false);
            m_frames.resize(k + 1);
            Frame& frame = m_frames[k];
            if (!frame.delimited) {
                frame.delimited = true;
                m_lines.TruncateTo(frame.start);  // the preamble
            }
            if (frame.alternative && m_plainParts > frame.plainAtPartStart) frame.answered = true;
            frame.plainAtPartStart = m_plainParts;
            if (closing) {
                m_frames.pop_back();
            } else {
                m_state = State::Headers;
            }
            return true;
        }
        return false;
    }

    MessageLines& m_lines;
    AttachmentFolder* const m_folder;
    const std::size_t m_depth;
    State m_state = State::Headers;
    bool m_inMessageHeader = true;
    std::string m_field;
    PartFields m_fields;
    std::array<std::vector<std::string>, kShownFields.size()> m_shown;
    std::vector<Frame> m_frames;
    std::size_t m_plainParts = 0;

    Role m_role = Role::Hidden;
    std::string m_attachmentName;
    ByteCounter m_counter;
    std::unique_ptr<LineSplitter> m_splitter;
    std::unique_ptr<HtmlText> m_html;
    std::unique_ptr<ByteSink> m_charset;
    std::unique_ptr<TransferDecoder> m_transfer;
    std::unique_ptr<MessageDecoder> m_forwarded;
};

}  // namespace

void DecodeMessage(mail::ByteSource& source, MessageLines& lines, AttachmentFolder* folder) {
    MessageReader reader(source);
    MessageDecoder decoder(lines, folder);
    Piece piece;
    while (reader.Next(piece)) decoder.Line(piece);
    decoder.Finish();
}

bool DecodeMessageFile(const char* path, MessageLines& lines, AttachmentFolder& folder,
                       std::string& reason) {
    const int fd = OpenFile(path, OpenFor::Reading);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int error = fd < 0 ? errno : EISDIR;
        if (fd >= 0) close(fd);
        reason = std::string("Cannot open file (") + ErrorNumberText(error) + "): " + path;
        return false;
    }
    FileSource source(fd);
    DecodeMessage(source, lines, &folder);
    if (folder.Failed()) {
        folder.Discard();
        reason = folder.Reason();
        return false;
    }
    return true;
}

}  // namespace mime

namespace {

void SetError(char* error, std::string_view text) {
    if (error == nullptr) return;
    const std::string_view cut = sjis::CutToBytes(text, MailErrorBytes - 1);
    std::memcpy(error, cut.data(), cut.size());
    error[cut.size()] = '\0';
}

}  // namespace

int BMIME(const char* command, const char* file, const char* directory, MailArray* array,
          char* error) {
    if (array == nullptr) {
        SetError(error, "No array for the decoded lines");
        return -1;
    }
    mail::ReleaseSlots(array);
    if (command == nullptr || sjis::ToLower(command) != "get") {
        SetError(error, std::string("Unknown command: ") + (command ? command : ""));
        return -1;
    }
    if (file == nullptr || *file == '\0') {
        SetError(error, "No message file named");
        return -1;
    }
    try {
        mime::MessageLines lines;
        mime::AttachmentFolder folder(directory != nullptr ? directory : "");
        std::string reason;
        if (!mime::DecodeMessageFile(file, lines, folder, reason)) {
            SetError(error, reason);
            return -1;
        }
        return lines.Store(array);
    } catch (const std::exception&) {  // memory ran out
        mail::ReleaseSlots(array);
        SetError(error, "Not enough memory to decode the message");
        return -1;
    }
}
