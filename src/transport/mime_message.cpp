#include "transport/mime_message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "text/sjis.h"
#include "transport/mail_array.h"
#include "transport/mime_header.h"
#include "transport/mime_html.h"
#include "transport/mime_transfer.h"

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
    explicit MessageReader(mail::ByteSource& source) : reader_(source) {}

    bool Next(Piece& piece) {
        while (rest_.empty()) {
            if (ended_) return false;
            // A read error ends the message where it broke off.
            ended_ = reader_.NextPiece(rest_, kPieceBytes) != mail::ReadStatus::Ok;
            if (afterCr_ && rest_.starts_with('\n')) rest_.remove_prefix(1);
            afterCr_ = false;
        }
        // The reader's piece ends at its only LF, if any: only a CR can come sooner.
        const void* cr = std::memchr(rest_.data(), '\r', rest_.size());
        if (cr == nullptr) {
            const bool lineEnds = rest_.back() == '\n';
            // Without a break: cut by the piece size, or a message without a final break.
            Give(piece, lineEnds ? rest_.substr(0, rest_.size() - 1) : rest_, lineEnds || ended_);
            rest_ = {};
            return true;
        }
        const std::size_t end = static_cast<const char*>(cr) - rest_.data();
        Give(piece, rest_.substr(0, end), true);
        std::size_t next = end + 1;
        if (next == rest_.size()) {
            afterCr_ = true;  // its LF, if any, starts the next piece
        } else if (rest_[next] == '\n') {
            ++next;
        }
        rest_.remove_prefix(next);
        return true;
    }

private:
    void Give(Piece& piece, std::string_view text, bool lineEnds) {
        piece = {text, atLineStart_, lineEnds};
        atLineStart_ = lineEnds;
    }

    mail::LineReader reader_;
    std::string_view rest_;
    bool ended_ = false;
    bool afterCr_ = false;
    bool atLineStart_ = true;
};

// An open file, read by the message reader and closed with it.
class FileSource final : public mail::ByteSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    ~FileSource() override { close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    mail::ReadStatus Read(char* buffer, std::size_t size, std::size_t& read) override {
        ssize_t n;
        do {
            n = ::read(fd_, buffer, size);
        } while (n < 0 && errno == EINTR);
        read = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n > 0    ? mail::ReadStatus::Ok
               : n == 0 ? mail::ReadStatus::Closed
                        : mail::ReadStatus::Failed;
    }

private:
    int fd_;
};

// Counts an attachment's decoded bytes; they are never kept.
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
    // depth: how many messages this one is forwarded inside.
    explicit MessageDecoder(MessageLines& lines, std::size_t depth = 0)
        : lines_(lines), depth_(depth) {}

    void Line(const Piece& piece) {
        if (piece.atLineStart && piece.lineEnds && !frames_.empty() &&
            piece.text.starts_with("--") && Boundary(piece.text)) {
            return;
        }
        switch (state_) {
            case State::Headers:
                HeaderLine(piece);
                break;
            case State::Body:
                if (forwarded_ != nullptr) {
                    forwarded_->Line(piece);
                } else if (transfer_ != nullptr) {
                    transfer_->Line(piece.text, piece.lineEnds);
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
            if (!field_.empty()) AppendField(text);  // folded: the break goes, the blank stays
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
        if (field_.size() < kMaxFieldBytes) {
            field_.append(text.substr(0, kMaxFieldBytes - field_.size()));
        }
    }

    void CommitField() {
        const std::size_t colon = field_.find(':');
        if (colon == std::string::npos) return;
        std::string name = sjis::ToLower(field_.substr(0, colon));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        std::string value = field_.substr(colon + 1);
        field_.clear();
        if (name == "content-type") {
            if (fields_.type.empty()) fields_.type = std::move(value);
        } else if (name == "content-transfer-encoding") {
            if (fields_.encoding.empty()) fields_.encoding = std::move(value);
        } else if (name == "content-disposition") {
            if (fields_.disposition.empty()) fields_.disposition = std::move(value);
        } else if (inMessageHeader_) {
            for (std::size_t i = 0; i < kShownFields.size(); ++i) {
                if (name == kShownFields[i].key) shown_[i].push_back(std::move(value));
            }
        }
    }

    void ShowMessageHeader() {
        for (std::size_t i = 0; i < kShownFields.size(); ++i) {
            for (const std::string& value : shown_[i]) {
                lines_.Add(std::string(kShownFields[i].name) + ": " + DecodeHeaderText(value));
            }
        }
        lines_.Add("");
    }

    void BeginBody() {
        if (inMessageHeader_) {
            inMessageHeader_ = false;
            ShowMessageHeader();
        }
        Frame* parent = frames_.empty() ? nullptr : &frames_.back();
        const bool hidden = parent != nullptr && (parent->hidden || parent->answered);
        const std::string_view defaultType =
            parent != nullptr && parent->digest ? "message/rfc822" : "text/plain";
        const StructuredField type(fields_.type.empty() ? defaultType : fields_.type);
        std::string kind = type.Word().find('/') == std::string::npos ? "text/plain" : type.Word();
        if (kind.starts_with("multipart/")) {
            const std::string boundary = type.Verbatim("boundary");
            if (!boundary.empty() && depth_ + frames_.size() < kMaxDepth) {
                frames_.push_back({boundary, kind == "multipart/alternative",
                                   kind == "multipart/digest", hidden, lines_.Here(), false,
                                   plainParts_});
                // Decoded as text in case the boundary never comes; dropped when it does.
                state_ = State::Body;
                role_ = hidden ? Role::Hidden : Role::Preamble;
                BuildChain(type.Parameter("charset"));
                return;
            }
            kind = "text/plain";  // no boundary: read it as text
        }
        state_ = State::Body;
        const StructuredField disposition(fields_.disposition);
        const bool attachment = disposition.Word() == "attachment";
        if (hidden) {
            role_ = Role::Hidden;
        } else if (kind == "text/plain" && !attachment) {
            role_ = Role::Text;
            ++plainParts_;
            if (parent != nullptr && parent->alternative) {
                lines_.TruncateTo(parent->start);  // plain text replaces an HTML alternative
                parent->answered = true;
            }
        } else if (kind == "text/html" && !attachment) {
            role_ = Role::Html;
        } else if (kind == "message/rfc822" && depth_ + frames_.size() < kMaxDepth &&
                   IsIdentityEncoding(fields_.encoding)) {
            role_ = Role::Forwarded;
        } else {
            role_ = Role::Attachment;
            attachmentName_ = disposition.Parameter("filename");
            if (attachmentName_.empty()) attachmentName_ = type.Parameter("name");
            if (attachmentName_.empty()) attachmentName_ = kind;
        }
        BuildChain(type.Parameter("charset"));
    }

    void BuildChain(std::string_view charset) {
        ByteSink* sink = nullptr;
        switch (role_) {
            case Role::Hidden:
                return;
            case Role::Forwarded:
                forwarded_ = std::make_unique<MessageDecoder>(lines_, depth_ + frames_.size() + 1);
                return;
            case Role::Attachment:
                counter_.count = 0;
                sink = &counter_;
                break;
            case Role::Text:
            case Role::Preamble:
                splitter_ = std::make_unique<LineSplitter>(lines_);
                charset_ = MakeCharsetDecoder(charset, *splitter_);
                sink = charset_.get();
                break;
            case Role::Html:
                splitter_ = std::make_unique<LineSplitter>(lines_);
                html_ = std::make_unique<HtmlText>(*splitter_);
                charset_ = MakeCharsetDecoder(charset, *html_);
                sink = charset_.get();
                break;
        }
        transfer_ = MakeTransferDecoder(fields_.encoding, *sink);
    }

    void EndPart(bool lastBreakIsText) {
        if (state_ == State::Headers) {
            CommitField();
            BeginBody();  // a part cut off inside its header: its body is empty
        }
        if (forwarded_ != nullptr) {
            forwarded_->Finish(lastBreakIsText);
            forwarded_.reset();
        }
        if (transfer_ != nullptr) {
            transfer_->Close(lastBreakIsText);
            if (role_ == Role::Attachment) {
                lines_.Add("[添付] " + attachmentName_ + " (" + std::to_string(counter_.count) +
                           " bytes)");
            }
        }
        transfer_.reset();
        charset_.reset();
        html_.reset();
        splitter_.reset();
        fields_ = {};
        field_.clear();
        state_ = State::Skip;
    }

    // A delimiter line of any open multipart ends the current part (and any multipart
    // nested deeper whose end is missing).
    bool Boundary(std::string_view line) {
        for (std::size_t k = frames_.size(); k-- > 0;) {
            std::string_view rest = line.substr(2);
            if (!rest.starts_with(frames_[k].boundary)) continue;
            rest.remove_prefix(frames_[k].boundary.size());
            const bool closing = rest.starts_with("--");
            if (closing) rest.remove_prefix(2);
            if (!IsBlankOnly(rest)) continue;

            EndPart(false);
            frames_.resize(k + 1);
            Frame& frame = frames_[k];
            if (!frame.delimited) {
                frame.delimited = true;
                lines_.TruncateTo(frame.start);  // the preamble
            }
            if (frame.alternative && plainParts_ > frame.plainAtPartStart) frame.answered = true;
            frame.plainAtPartStart = plainParts_;
            if (closing) {
                frames_.pop_back();
            } else {
                state_ = State::Headers;
            }
            return true;
        }
        return false;
    }

    MessageLines& lines_;
    const std::size_t depth_;
    State state_ = State::Headers;
    bool inMessageHeader_ = true;
    std::string field_;
    PartFields fields_;
    std::array<std::vector<std::string>, kShownFields.size()> shown_;
    std::vector<Frame> frames_;
    std::size_t plainParts_ = 0;

    Role role_ = Role::Hidden;
    std::string attachmentName_;
    ByteCounter counter_;
    std::unique_ptr<LineSplitter> splitter_;
    std::unique_ptr<HtmlText> html_;
    std::unique_ptr<ByteSink> charset_;
    std::unique_ptr<TransferDecoder> transfer_;
    std::unique_ptr<MessageDecoder> forwarded_;
};

}  // namespace

void DecodeMessage(mail::ByteSource& source, MessageLines& lines) {
    MessageReader reader(source);
    MessageDecoder decoder(lines);
    Piece piece;
    while (reader.Next(piece)) decoder.Line(piece);
    decoder.Finish();
}

bool DecodeMessageFile(const char* path, MessageLines& lines, std::string& reason) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int error = fd < 0 ? errno : EISDIR;
        if (fd >= 0) close(fd);
        reason = std::string("Cannot open file (") + std::strerror(error) + "): " + path;
        return false;
    }
    FileSource source(fd);
    DecodeMessage(source, lines);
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

// The directory is not used: attachments are counted, never saved.
int BMIME(const char* command, const char* file, const char*, MailArray* array, char* error) {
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
        std::string reason;
        if (!mime::DecodeMessageFile(file, lines, reason)) {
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
