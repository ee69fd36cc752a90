/*
 * Decodes ISO-2022-JP and Shift-JIS mail text into code page 932 bytes as stages of a ByteSink
 * chain. Each Write turns one piece into a fresh buffer and passes that buffer to the next sink.
 * Close flushes the pending state, writes once more and closes the next sink. The current set, a
 * pending lead byte or a partial escape sequence carries from one Write to the next, so a piece
 * may end anywhere. Every double-byte result goes through AppendPairOrSubstitute, which rewrites
 * the code through a table built once from iconv or writes the substitute.
 */
#include "transport/charset_jis.h"

#include <iconv.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/sjis.h"

namespace mime {
namespace {

// For each double-byte code: the code Windows itself writes for that character (NEC-selected
// IBM characters such as 0xEEEC 髙 become their IBM codes, 0xFBFC), or 0 when code page 932
// leaves the code undefined. Asked once from iconv by a round trip through UTF-16.
class Cp932Codes {
public:
    // Each code is converted to UTF-16 and back. A code that does not decode stays 0. One whose
    // round trip gives two bytes stores those bytes, and any other round trip stores the code
    // itself. If either converter fails to open, every entry stays 0, so every pair becomes the
    // substitute.
    Cp932Codes() : canonical_(0x10000) {
        iconv_t toUtf16 = iconv_open("UTF-16LE", "CP932");
        iconv_t fromUtf16 = iconv_open("CP932", "UTF-16LE");
        if (toUtf16 != kNoConverter && fromUtf16 != kNoConverter) {
            for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
                if (!sjis::IsLeadByte(static_cast<unsigned char>(lead))) continue;
                for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                    const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                    char utf16[8], back[8];
                    const std::size_t n = Convert(toUtf16, code, 2, utf16, sizeof utf16);
                    if (n == 0) continue;
                    const std::size_t m = Convert(fromUtf16, utf16, n, back, sizeof back);
                    canonical_[lead << 8 | trail] =
                        m == 2
                            ? static_cast<std::uint16_t>(static_cast<unsigned char>(back[0]) << 8 |
                                                         static_cast<unsigned char>(back[1]))
                            : static_cast<std::uint16_t>(lead << 8 | trail);
                }
            }
        }
        if (toUtf16 != kNoConverter) iconv_close(toUtf16);
        if (fromUtf16 != kNoConverter) iconv_close(fromUtf16);
    }
    std::uint16_t Canonical(unsigned code) const { return canonical_[code]; }

private:
    static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

    // The bytes written, or 0 when in is not one whole convertible character.
    static std::size_t Convert(iconv_t cd, const char* in, std::size_t size, char* out,
                               std::size_t room) {
        // iconv takes a non-const input pointer even though it does not write the input.
        char* src = const_cast<char*>(in);
        char* dst = out;
        std::size_t srcLeft = size, dstLeft = room;
        // Resets the converter's shift state so that nothing carries over from the previous code.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return 0;
        // A call that leaves input unconverted also counts as failure.
        return srcLeft == 0 ? room - dstLeft : 0;
    }

    std::vector<std::uint16_t> canonical_;
};

void AppendPairOrSubstitute(std::string& out, unsigned lead, unsigned trail) {
    // Built on first use, so iconv is asked only once a double-byte code is actually written.
    static const Cp932Codes codes;
    const std::uint16_t code = codes.Canonical(lead << 8 | trail);
    if (code != 0) {
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    } else {
        out += sjis::kSubstituteSjis;
    }
}

constexpr bool IsHalfWidthKatakana(unsigned char c) {
    return c >= 0xA1 && c <= 0xDF;
}
constexpr bool IsJisByte(unsigned char c) {
    return c >= 0x21 && c <= 0x7E;
}

class Iso2022JpDecoder final : public ByteSink {
public:
    explicit Iso2022JpDecoder(ByteSink& next) : next_(next) {}

    void Write(std::string_view in) override {
        out_.clear();
        std::size_t i = 0;
        while (i < in.size()) {
            const unsigned char c = static_cast<unsigned char>(in[i]);
            // Once an escape has begun, every byte goes to Escape until the sequence is recognized
            // or broken. A false return leaves i in place, so the byte that broke it is read again
            // as text.
            if (!escape_.empty() || c == 0x1B) {
                if (Escape(c)) ++i;
            } else if (c == 0x0E || c == 0x0F) {
                FlushLead();
                shiftedOut_ = c == 0x0E;
                ++i;
            } else if (c >= 0x80) {
                FlushLead();
                AppendEightBit(c);
                ++i;
            } else if ((c == '\r' || c == '\n') && (shiftedOut_ || set_ != Set::Ascii)) {
                // Every line starts in ASCII, so one broken line does not garble the rest.
                FlushLead();
                set_ = Set::Ascii;
                shiftedOut_ = false;
                out_ += static_cast<char>(c);
                ++i;
            } else if (shiftedOut_ || set_ == Set::Katakana) {
                // Bytes 0x21-0x5F become 0xA1-0xDF by adding 0x80. Other printable bytes have no
                // katakana and become the substitute, while control bytes and the space pass
                // unchanged.
                if (c >= 0x21 && c <= 0x5F) {
                    out_ += static_cast<char>(c + 0x80);
                } else if (IsJisByte(c)) {
                    out_ += sjis::kSubstituteSjis;
                } else {
                    out_ += static_cast<char>(c);
                }
                ++i;
            } else if (set_ == Set::Ascii) {
                // Copies the whole run of plain ASCII at once, stopping at ESC, SO, SI or an
                // eight-bit byte.
                std::size_t end = i;
                while (end < in.size() && IsPlainAscii(static_cast<unsigned char>(in[end]))) ++end;
                out_.append(in.substr(i, end - i));
                i = end;
            } else {
                i = DoubleBytes(in, i);
            }
        }
        next_.Write(out_);
    }

    void Close() override {
        out_.clear();
        FlushLead();
        if (!escape_.empty()) out_ += sjis::kSubstituteSjis;
        escape_.clear();
        next_.Write(out_);
        next_.Close();
    }

private:
    enum class Set { Ascii, Katakana, Jis0208, Jis0213, Foreign };

    static bool IsPlainAscii(unsigned char c) {
        return c < 0x80 && c != 0x1B && c != 0x0E && c != 0x0F;
    }

    // Pairs of JIS bytes; anything else (a line break, a blank) passes on its own.
    std::size_t DoubleBytes(std::string_view in, std::size_t i) {
        // With no lead pending, whole pairs are converted in a loop. Then one byte is taken alone,
        // and it may become the lead for the next byte or for the next Write.
        if (lead_ == 0) {
            while (i + 1 < in.size() && IsJisByte(static_cast<unsigned char>(in[i])) &&
                   IsJisByte(static_cast<unsigned char>(in[i + 1]))) {
                AppendJis(static_cast<unsigned char>(in[i]), static_cast<unsigned char>(in[i + 1]));
                i += 2;
            }
            if (i >= in.size()) return i;
        }
        const unsigned char c = static_cast<unsigned char>(in[i]);
        // Returns i unchanged so that the next round of Write handles these bytes.
        if (c == 0x1B || c == 0x0E || c == 0x0F || c >= 0x80) return i;  // handled by Write
        if (!IsJisByte(c)) {
            FlushLead();
            out_ += static_cast<char>(c);
        } else if (lead_ == 0) {
            lead_ = c;
        } else {
            AppendJis(lead_, c);
            lead_ = 0;
        }
        return i + 1;
    }

    void AppendJis(unsigned j1, unsigned j2) {
        // Rows 85 and up of JIS X 0213 hold other characters than code page 932 there.
        if (set_ == Set::Foreign || (set_ == Set::Jis0213 && j1 >= 0x75)) {
            out_ += sjis::kSubstituteSjis;
            return;
        }
        // E.g. 0x30 0x21 gives s1 = (0x31 >> 1) + 0x70 = 0x88, and since j1 is even, s2 = 0x21 +
        // 0x7E = 0x9F, so the pair is 0x88 0x9F.
        const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
        const unsigned s2 = j2 + ((j1 & 1) ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E);
        AppendPairOrSubstitute(out_, s1, s2);
    }

    void AppendEightBit(unsigned char c) {
        if (IsHalfWidthKatakana(c)) {
            out_ += static_cast<char>(c);
        } else {
            out_ += sjis::kSubstituteSjis;
        }
    }

    void FlushLead() {
        // A lead without its trail is marked with a single substitute.
        if (lead_ != 0) out_ += sjis::kSubstituteSjis;
        lead_ = 0;
    }

    // Takes one byte of an escape sequence. False when the byte does not belong to the
    // sequence and has to be read again as text.
    bool Escape(unsigned char c) {
        struct Designation {
            std::string_view sequence;
            Set set;
        };
        static constexpr Designation kDesignations[] = {
            {"\x1B(B", Set::Ascii},    {"\x1B(J", Set::Ascii},    {"\x1B(H", Set::Ascii},
            {"\x1B(I", Set::Katakana}, {"\x1B$@", Set::Jis0208},  {"\x1B$B", Set::Jis0208},
            {"\x1B$(B", Set::Jis0208}, {"\x1B$(Q", Set::Jis0213}, {"\x1B$(O", Set::Jis0213},
            {"\x1B$A", Set::Foreign},  {"\x1B$(C", Set::Foreign}, {"\x1B$(D", Set::Foreign},
            {"\x1B$(P", Set::Foreign},
        };
        // A new ESC ends any pending lead. If a sequence was still open, that one is marked and
        // dropped before the new one starts.
        if (c == 0x1B) FlushLead();
        if (c == 0x1B && !escape_.empty()) {
            out_ += sjis::kSubstituteSjis;  // an unfinished sequence, then a new one
            escape_.clear();
        }
        escape_ += static_cast<char>(c);
        bool prefix = false;
        for (const Designation& d : kDesignations) {
            if (d.sequence == escape_) {
                set_ = d.set;
                shiftedOut_ = false;
                escape_.clear();
                return true;
            }
            // prefix records whether the bytes so far can still grow into a listed sequence, e.g.
            // ESC $ while the next byte is still awaited.
            prefix = prefix || d.sequence.starts_with(escape_);
        }
        if (prefix) return true;
        // Unknown sequence: mark it and read the byte that broke it as text.
        out_ += sjis::kSubstituteSjis;
        escape_.clear();
        return false;
    }

    ByteSink& next_;
    std::string out_;
    // The bytes of an escape sequence not yet complete; empty when none is open.
    std::string escape_;
    Set set_ = Set::Ascii;
    bool shiftedOut_ = false;
    // The first byte of a JIS pair whose second byte has not arrived yet; 0 when none.
    unsigned lead_ = 0;
};

class ShiftJisDecoder final : public ByteSink {
public:
    explicit ShiftJisDecoder(ByteSink& next) : next_(next) {}

    void Write(std::string_view in) override {
        out_.clear();
        std::size_t i = 0;
        // A lead left from the previous piece pairs with the first byte here. Pair returns 1 when
        // that byte is no trail, so i starts at 0 and the byte is read again; otherwise it returns
        // 2 and i starts at 1.
        if (lead_ != 0 && !in.empty()) i = Pair(lead_, static_cast<unsigned char>(in[0])) - 1;
        lead_ = 0;
        while (i < in.size()) {
            std::size_t end = i;
            while (end < in.size() && static_cast<unsigned char>(in[end]) < 0x80) ++end;
            out_.append(in.substr(i, end - i));
            i = end;
            if (i >= in.size()) break;
            const unsigned char c = static_cast<unsigned char>(in[i]);
            if (IsHalfWidthKatakana(c)) {
                out_ += static_cast<char>(c);
                ++i;
            } else if (!sjis::IsLeadByte(c)) {
                out_ += sjis::kSubstituteSjis;
                ++i;
            } else if (i + 1 == in.size()) {
                lead_ = c;  // the trail byte comes with the next piece
                ++i;
            } else {
                i += Pair(c, static_cast<unsigned char>(in[i + 1]));
            }
        }
        next_.Write(out_);
    }

    void Close() override {
        out_.clear();
        // A lead byte at the very end of the text has no trail and becomes one substitute.
        if (lead_ != 0) out_ += sjis::kSubstituteSjis;
        lead_ = 0;
        next_.Write(out_);
        next_.Close();
    }

private:
    // Appends the character lead+trail; returns the bytes it used (1 when trail cannot
    // follow a lead byte and has to be read again).
    std::size_t Pair(unsigned lead, unsigned char trail) {
        // E.g. 0x82 followed by '\n' writes the substitute and returns 1, so the line break is
        // kept as text.
        const bool trailByte = trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
        if (!trailByte) {
            out_ += sjis::kSubstituteSjis;
            return 1;
        }
        AppendPairOrSubstitute(out_, lead, trail);
        return 2;
    }

    ByteSink& next_;
    std::string out_;
    unsigned lead_ = 0;
};

}  // namespace

std::unique_ptr<ByteSink> MakeIso2022JpDecoder(ByteSink& next) {
    return std::make_unique<Iso2022JpDecoder>(next);
}

std::unique_ptr<ByteSink> MakeShiftJisDecoder(ByteSink& next) {
    return std::make_unique<ShiftJisDecoder>(next);
}

}  // namespace mime
