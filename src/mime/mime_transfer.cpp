/*
 * Undoes a body's Content-Transfer-Encoding as its lines stream in. MakeTransferDecoder picks a
 * decoder by the encoding's trimmed, lower-cased name. Every decoder shares BufferedDecoder's
 * buffer, which hands decoded bytes to the sink once it holds kBlockBytes or more, and again at
 * Close. The line break after a line is held back and written only when more of the content
 * arrives, so the last break can go either way. Line is called for each piece and Close once at
 * the end; Close finishes the decoding, flushes and closes the sink.
 */
#include "mime/mime_transfer.h"

#include <cstring>
#include <string>

#include "mime/mime_codec.h"
#include "text/hex_digit.h"
#include "text/sjis.h"

namespace mime {
namespace {

// Decoded content is handed on in blocks of about this size rather than line by line.
constexpr std::size_t kBlockBytes = 16 * 1024;

class BufferedDecoder : public TransferDecoder {
public:
    explicit BufferedDecoder(ByteSink& next) : m_next(next) {}
    // The order matters: the held break goes in before Finish adds any leftover bytes, and Flush
    // comes after Finish so that the tail reaches the sink before the sink is closed.
    void Close(bool lastBreakIsContent) override {
        if (lastBreakIsContent) BreakIfPending();
        Finish();
        Flush();
        m_next.Close();
    }

protected:
    virtual void Finish() {}
    void FlushWhenFull() {
        // The check runs only after a whole piece is appended, so a block may exceed kBlockBytes
        // by up to one piece.
        if (m_buffer.size() >= kBlockBytes) Flush();
    }
    // A break between lines is written only when the next line comes.
    void BreakIfPending() {
        // For lines "ab" and "cd", the break is written before "cd": "ab\r\ncd". After the last
        // line nothing is written unless Close is told the break belongs to the content.
        if (m_breakPending) m_buffer += "\r\n";
        m_breakPending = false;
    }

    std::string m_buffer;
    bool m_breakPending = false;

private:
    void Flush() {
        m_next.Write(m_buffer);
        m_buffer.clear();
    }

    ByteSink& m_next;
};

class PlainDecoder final : public BufferedDecoder {
public:
    using BufferedDecoder::BufferedDecoder;
    void Line(std::string_view piece, bool lineEnds) override {
        BreakIfPending();
        m_buffer.append(piece);
        // A line cut into pieces gets no break until its last piece, so its pieces join without
        // one.
        m_breakPending = lineEnds;
        FlushWhenFull();
    }
};

class Base64BodyDecoder final : public BufferedDecoder {
public:
    using BufferedDecoder::BufferedDecoder;
    void Line(std::string_view piece, bool) override {
        // Line boundaries carry no meaning in base64, so lineEnds is ignored and each piece goes
        // to the same m_base64 in order.
        m_base64.Decode(piece, m_buffer);
        FlushWhenFull();
    }

private:
    void Finish() override { m_base64.Finish(m_buffer); }
    Base64Decoder m_base64;
};

class QuotedPrintableDecoder final : public BufferedDecoder {
public:
    using BufferedDecoder::BufferedDecoder;
    void Line(std::string_view piece, bool lineEnds) override {
        std::string joined;
        if (!m_carry.empty()) {
            joined = m_carry + std::string(piece);
            m_carry.clear();
            piece = joined;
        }
        BreakIfPending();
        if (!lineEnds) {
            // An escape cut by the end of the piece waits for the rest of the line.
            const std::size_t equals = piece.rfind('=');
            // For the piece "abc=4", '=' is at 3 and 3 + 3 > 5, so "=4" is carried and only "abc"
            // is decoded now.
            if (equals != std::string_view::npos && equals + 3 > piece.size()) {
                m_carry = piece.substr(equals);
                piece = piece.substr(0, equals);
            }
            Decode(piece);
            FlushWhenFull();
            return;
        }
        // Trailing blanks are stripped only at the real end of a line, never at the end of a piece
        // that the line continues past.
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) {
            piece.remove_suffix(1);
        }
        // A final '=' is a soft break. "foo=" yields "foo" with no break pending, so the next line
        // continues it.
        const bool softBreak = !piece.empty() && piece.back() == '=';
        if (softBreak) piece.remove_suffix(1);
        Decode(piece);
        m_breakPending = !softBreak;
        FlushWhenFull();
    }

private:
    void Finish() override {
        // A carry still left at the end has no complete escape, so Decode writes it as it stands
        // ("=4" stays "=4").
        Decode(m_carry);
        m_carry.clear();
    }

    // =XX is the byte XX; an '=' that starts no escape stands for itself.
    void Decode(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            const void* equals = std::memchr(text.data() + i, '=', text.size() - i);
            const std::size_t at =
                equals ? static_cast<const char*>(equals) - text.data() : text.size();
            m_buffer.append(text.substr(i, at - i));
            if (at == text.size()) return;
            // Both digits must be present and hex. "=3D" gives '='. "=4G" writes '=' and moves on
            // one byte, so "4G" is then copied unchanged.
            const int high = at + 2 < text.size() ? HexValue(text[at + 1]) : -1;
            const int low = high >= 0 ? HexValue(text[at + 2]) : -1;
            if (low >= 0) {
                m_buffer += static_cast<char>(high * 16 + low);
                i = at + 3;
            } else {
                m_buffer += '=';
                i = at + 1;
            }
        }
    }

    std::string m_carry;
};

// The encoding's name in lower case without the blanks around it.
std::string EncodingName(std::string_view encoding) {
    while (!encoding.empty() && (encoding.front() == ' ' || encoding.front() == '\t')) {
        encoding.remove_prefix(1);
    }
    while (!encoding.empty() && (encoding.back() == ' ' || encoding.back() == '\t')) {
        encoding.remove_suffix(1);
    }
    // " Base64\t" becomes "base64". Only spaces and tabs are trimmed.
    return sjis::ToLower(encoding);
}

}  // namespace

bool IsIdentityEncoding(std::string_view encoding) {
    const std::string name = EncodingName(encoding);
    // A missing or blank encoding counts as identity.
    return name.empty() || name == "7bit" || name == "8bit" || name == "binary";
}

std::unique_ptr<TransferDecoder> MakeTransferDecoder(std::string_view encoding, ByteSink& next) {
    const std::string name = EncodingName(encoding);
    if (name == "base64") return std::make_unique<Base64BodyDecoder>(next);
    if (name == "quoted-printable") {
        return std::make_unique<QuotedPrintableDecoder>(next);
    }
    // Any name not matched above, including unknown ones, passes through unchanged.
    return std::make_unique<PlainDecoder>(next);
}

}  // namespace mime
