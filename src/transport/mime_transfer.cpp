/*
 * Undoes a part's Content-Transfer-Encoding and passes the decoded bytes on in blocks.
 * MakeTransferDecoder picks base64, quoted-printable, or a pass-through decoder for any other
 * name. Each decoder receives pieces of lines, with a flag that says whether the line ends there.
 * BufferedDecoder collects the output and holds back each line break until another line comes, so
 * Close decides whether the final break is content.
 */
#include "transport/mime_transfer.h"

#include <cstring>
#include <string>

#include "text/sjis.h"
#include "transport/mime_codec.h"

namespace mime {
namespace {

// Decoded content is handed on in blocks of about this size rather than line by line.
constexpr std::size_t kBlockBytes = 16 * 1024;

class BufferedDecoder : public TransferDecoder {
public:
    explicit BufferedDecoder(ByteSink& next) : next_(next) {}
    // The order matters: first the held break, then whatever the decoder still keeps, then the
    // last block, and only then is the next sink closed.
    void Close(bool lastBreakIsContent) override {
        if (lastBreakIsContent) BreakIfPending();
        Finish();
        Flush();
        next_.Close();
    }

protected:
    virtual void Finish() {}
    void FlushWhenFull() {
        if (buffer_.size() >= kBlockBytes) Flush();
    }
    // A break between lines is written only when the next line comes.
    void BreakIfPending() {
        // Every break is written as CR LF, whatever the message itself used.
        if (breakPending_) buffer_ += "\r\n";
        breakPending_ = false;
    }

    std::string buffer_;
    bool breakPending_ = false;

private:
    void Flush() {
        next_.Write(buffer_);
        buffer_.clear();
    }

    ByteSink& next_;
};

class PlainDecoder final : public BufferedDecoder {
public:
    using BufferedDecoder::BufferedDecoder;
    void Line(std::string_view piece, bool lineEnds) override {
        BreakIfPending();
        buffer_.append(piece);
        breakPending_ = lineEnds;
        FlushWhenFull();
    }
};

class Base64BodyDecoder final : public BufferedDecoder {
public:
    using BufferedDecoder::BufferedDecoder;
    // The break flag is ignored: base64 line breaks carry no content, so this decoder never writes
    // a break.
    void Line(std::string_view piece, bool) override {
        base64_.Decode(piece, buffer_);
        FlushWhenFull();
    }

private:
    // Lets the base64 decoder write whatever it still holds at the end of the part.
    void Finish() override { base64_.Finish(buffer_); }
    Base64Decoder base64_;
};

class QuotedPrintableDecoder final : public BufferedDecoder {
public:
    using BufferedDecoder::BufferedDecoder;
    void Line(std::string_view piece, bool lineEnds) override {
        std::string joined;
        if (!carry_.empty()) {
            joined = carry_ + std::string(piece);
            carry_.clear();
            piece = joined;
        }
        BreakIfPending();
        // For a piece cut mid-line, an '=' less than three bytes from its end is carried over.
        // With "ab=4" the carry is "=4" and only "ab" is decoded. A next piece "1c" then gives
        // "=41c", which decodes to "A" followed by "c".
        if (!lineEnds) {
            // An escape cut by the end of the piece waits for the rest of the line.
            const std::size_t equals = piece.rfind('=');
            if (equals != std::string_view::npos && equals + 3 > piece.size()) {
                carry_ = piece.substr(equals);
                piece = piece.substr(0, equals);
            }
            Decode(piece);
            FlushWhenFull();
            return;
        }
        // At a line's end, trailing blanks are dropped. A final '=' is then a soft break, which
        // joins the next line without a break.
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) {
            piece.remove_suffix(1);
        }
        const bool softBreak = !piece.empty() && piece.back() == '=';
        if (softBreak) piece.remove_suffix(1);
        Decode(piece);
        breakPending_ = !softBreak;
        FlushWhenFull();
    }

private:
    void Finish() override {
        Decode(carry_);
        carry_.clear();
    }

    // =XX is the byte XX; an '=' that starts no escape stands for itself.
    void Decode(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            const void* equals = std::memchr(text.data() + i, '=', text.size() - i);
            const std::size_t at =
                equals ? static_cast<const char*>(equals) - text.data() : text.size();
            buffer_.append(text.substr(i, at - i));
            if (at == text.size()) return;
            // Both hex digits must exist and be valid. For "=4G" the decoder writes '=' and then
            // "4G" as plain text.
            const int high = at + 2 < text.size() ? HexValue(text[at + 1]) : -1;
            const int low = high >= 0 ? HexValue(text[at + 2]) : -1;
            if (low >= 0) {
                buffer_ += static_cast<char>(high * 16 + low);
                i = at + 3;
            } else {
                buffer_ += '=';
                i = at + 1;
            }
        }
    }

    std::string carry_;
};

// The encoding's name in lower case without the blanks around it.
std::string EncodingName(std::string_view encoding) {
    while (!encoding.empty() && (encoding.front() == ' ' || encoding.front() == '\t')) {
        encoding.remove_prefix(1);
    }
    while (!encoding.empty() && (encoding.back() == ' ' || encoding.back() == '\t')) {
        encoding.remove_suffix(1);
    }
    return sjis::ToLower(encoding);
}

}  // namespace

bool IsIdentityEncoding(std::string_view encoding) {
    const std::string name = EncodingName(encoding);
    return name.empty() || name == "7bit" || name == "8bit" || name == "binary";
}

std::unique_ptr<TransferDecoder> MakeTransferDecoder(std::string_view encoding, ByteSink& next) {
    const std::string name = EncodingName(encoding);
    // Names are compared after trimming and lower-casing. An unknown name is passed through as is.
    if (name == "base64") return std::make_unique<Base64BodyDecoder>(next);
    if (name == "quoted-printable") {
        return std::make_unique<QuotedPrintableDecoder>(next);
    }
    return std::make_unique<PlainDecoder>(next);
}

}  // namespace mime
