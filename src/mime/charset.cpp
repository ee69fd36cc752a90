#include "mime/charset.h"

#include "mime/charset_jis.h"
#include "text/charset_names.h"
#include "text/converter.h"
#include "text/sjis.h"

namespace mime {
namespace {

// Any charset iconv knows: to UTF-8 first, where an invalid byte is told apart from a
// character that exists but that code page 932 lacks, then to Shift-JIS.
class IconvDecoder final : public ByteSink {
public:
    // `from` is null for UTF-8 itself.
    IconvDecoder(const char* from, ByteSink& next) : m_next(next), m_toSjis("CP932", "UTF-8") {
        if (from != nullptr) m_toUtf8 = std::make_unique<text::Converter>("UTF-8", from);
    }
    bool Ok() const { return m_toSjis.Ok() && (m_toUtf8 == nullptr || m_toUtf8->Ok()); }

    void Write(std::string_view in) override {
        if (m_toUtf8 != nullptr) {
            m_utf8.clear();
            m_toUtf8->Write(in, m_utf8);
            in = m_utf8;
        }
        if (m_atStart && !in.empty()) {
            m_atStart = false;
            if (in.starts_with("\xEF\xBB\xBF")) in.remove_prefix(3);  // byte order mark
        }
        m_out.clear();
        m_toSjis.Write(in, m_out);
        m_next.Write(m_out);
    }

    void Close() override {
        m_out.clear();
        if (m_toUtf8 != nullptr) {
            m_utf8.clear();
            m_toUtf8->Finish(m_utf8);
            m_toSjis.Write(m_utf8, m_out);
        }
        m_toSjis.Finish(m_out);
        m_next.Write(m_out);
        m_next.Close();
    }

private:
    ByteSink& m_next;
    std::unique_ptr<text::Converter> m_toUtf8;
    text::Converter m_toSjis;
    std::string m_utf8;
    std::string m_out;
    bool m_atStart = true;
};

// Every 8-bit sequence is whole UTF-8. One cut off at the end counts only when the sample
// was cut from a longer text (`complete` false).
bool IsUtf8(std::string_view s, bool complete) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t length = c < 0x80                 ? 1
                                   : c >= 0xC2 && c <= 0xDF ? 2
                                   : c >= 0xE0 && c <= 0xEF ? 3
                                   : c >= 0xF0 && c <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || (complete && i + length > s.size())) return false;
        for (std::size_t k = 1; k < length && i + k < s.size(); ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

bool OnlyHalfWidthKatakana(std::string_view s) {
    for (char c : s) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x80 && (b < 0xA1 || b > 0xDF)) return false;
    }
    return true;
}

// A text without a usable label: escape or shift bytes say ISO-2022-JP; otherwise EUC-JP of
// defined characters, then valid UTF-8, else Shift-JIS. Short texts fit more than one: EUC-JP
// kanji are also half-width katakana, and an EUC-JP pair is often a two-byte UTF-8 character;
// Japanese mail is most often EUC-JP then, as nkf also reads it.
// A text labelled ISO-2022-JP whose 8-bit bytes are all half-width katakana is the 8-bit
// form of it that some mailers write.
std::string_view GuessCharset(std::string_view sample, bool complete, bool labelledJis) {
    if (sample.find_first_of("\x1B\x0E\x0F") != std::string_view::npos) return "iso-2022-jp";
    if (labelledJis && OnlyHalfWidthKatakana(sample)) return "iso-2022-jp";
    if (IsEucJpText(sample, complete)) return "euc-jp";
    if (IsUtf8(sample, complete)) return "utf-8";
    return "shift_jis";
}

// ASCII passes straight on; from the first byte that is not, a sample is gathered to guess
// from, and the rest goes through the decoder of the guess.
class GuessingDecoder final : public ByteSink {
public:
    GuessingDecoder(ByteSink& next, bool labelledJis) : m_next(next), m_labelledJis(labelledJis) {}

    void Write(std::string_view in) override {
        if (m_decoder != nullptr) {
            m_decoder->Write(in);
            return;
        }
        if (m_sample.empty()) {
            std::size_t ascii = 0;
            while (ascii < in.size() && static_cast<unsigned char>(in[ascii]) < 0x80 &&
                   in[ascii] != '\x1B' && in[ascii] != '\x0E' && in[ascii] != '\x0F') {
                ++ascii;
            }
            m_next.Write(in.substr(0, ascii));
            in.remove_prefix(ascii);
        }
        m_sample.append(in);
        if (m_sample.size() >= kSampleBytes) Decide(false);
    }

    void Close() override {
        if (m_decoder == nullptr && !m_sample.empty()) Decide(true);
        if (m_decoder != nullptr) {
            m_decoder->Close();
        } else {
            m_next.Close();
        }
    }

private:
    static constexpr std::size_t kSampleBytes = 4096;

    // complete: the sample runs to the end of the text.
    void Decide(bool complete) {
        const std::string_view guess = GuessCharset(m_sample, complete, m_labelledJis);
        m_decoder = guess == "iso-2022-jp" ? MakeIso2022JpDecoder(m_next)
                                           : MakeCharsetDecoder(guess, m_next);
        m_decoder->Write(m_sample);
        m_sample.clear();
        m_sample.shrink_to_fit();
    }

    ByteSink& m_next;
    const bool m_labelledJis;
    std::unique_ptr<ByteSink> m_decoder;
    std::string m_sample;
};

class StringSink final : public ByteSink {
public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    void Close() override {}
    std::string text;
};

}  // namespace

std::unique_ptr<ByteSink> MakeCharsetDecoder(std::string_view label, ByteSink& next) {
    const text::Charset* charset = text::FindCharset(label);
    const std::string_view name = charset == nullptr ? "" : charset->name;
    // ISO-2022-JP is told by its escape and shift bytes; a text labelled so that has 8-bit
    // bytes and none of those is in another charset, which the bytes tell.
    if (name.starts_with("ISO-2022-JP")) return std::make_unique<GuessingDecoder>(next, true);
    if (name == "CP932" || name == "SHIFT_JISX0213") {
        return MakeShiftJisDecoder(next, name == "SHIFT_JISX0213");
    }
    if (name == "EUC-JP-MS" || name == "EUC-JISX0213") {
        return MakeEucJpDecoder(next, name == "EUC-JISX0213");
    }
    if (name.empty() || name == "US-ASCII") return std::make_unique<GuessingDecoder>(next, false);
    const char* from = charset->name;
    if (name == "UTF-8") {
        from = nullptr;
    } else if (name == "ISO-8859-1") {
        from = "CP1252";  // what mailers labelling Latin-1 write, curly quotes included
    }
    auto decoder = std::make_unique<IconvDecoder>(from, next);
    if (decoder->Ok()) return decoder;
    return std::make_unique<GuessingDecoder>(next, false);
}

std::string ToSjis(std::string_view charset, std::string_view bytes) {
    StringSink sink;
    std::unique_ptr<ByteSink> decoder = MakeCharsetDecoder(charset, sink);
    decoder->Write(bytes);
    decoder->Close();
    return std::move(sink.text);
}

}  // namespace mime
