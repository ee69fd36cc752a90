#include "mime/charset_jis.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/charset_layout.h"
#include "text/converter.h"
#include "text/sjis.h"

namespace mime {
namespace {

// Copies the run of ASCII bytes that starts at in[i] to o; returns where the run ends.
std::size_t CopyAscii(const unsigned char* in, std::size_t i, std::size_t size, char*& o) {
    std::size_t end = i;
    while (end < size && in[end] < 0x80) ++end;
    std::memcpy(o, in + i, end - i);
    o += end - i;
    return end;
}

// For each double-byte code: the code Windows itself writes for that character (NEC-selected
// IBM characters such as 0xEEE0 髙 become their IBM codes, 0xFBFC), or 0 when code page 932
// leaves the code undefined. Asked once from iconv by a round trip through UTF-16.
class Cp932Codes {
public:
    Cp932Codes() : m_canonical(0x10000) {
        text::Converter toUtf16("UTF-16LE", "CP932");
        text::Converter fromUtf16("CP932", "UTF-16LE");
        std::string utf16, back;
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!sjis::IsLeadByte(static_cast<unsigned char>(lead))) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                if (!toUtf16.Strict(std::string_view(code, 2), utf16)) continue;
                m_canonical[lead << 8 | trail] =
                    fromUtf16.Strict(utf16, back) && back.size() == 2
                        ? static_cast<std::uint16_t>(static_cast<unsigned char>(back[0]) << 8 |
                                                     static_cast<unsigned char>(back[1]))
                        : static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
    }
    const std::uint16_t* Table() const { return m_canonical.data(); }

private:
    std::vector<std::uint16_t> m_canonical;
};

const std::uint16_t* CanonicalCodes() {
    static const Cp932Codes codes;
    return codes.Table();
}

// Output space for one piece, written through a raw cursor and sized for the worst case:
// every input byte turned into the two-byte substitute. Never zero-filled.
class PieceBuffer {
public:
    char* Begin(std::size_t inputBytes) {
        const std::size_t need = inputBytes * 2 + 8;
        if (need > m_capacity) {
            m_data = std::make_unique_for_overwrite<char[]>(need);
            m_capacity = need;
        }
        return m_data.get();
    }
    std::string_view Written(const char* end) const {
        return {m_data.get(), static_cast<std::size_t>(end - m_data.get())};
    }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = 0;
};

void PutSubstitute(char*& o) {
    *o++ = sjis::kSubstituteSjis[0];
    *o++ = sjis::kSubstituteSjis[1];
}

void PutPair(char*& o, const std::uint16_t* canonical, unsigned lead, unsigned trail) {
    const std::uint16_t code = canonical[lead << 8 | trail];
    if (code == 0) {
        PutSubstitute(o);
    } else {
        *o++ = static_cast<char>(code >> 8);
        *o++ = static_cast<char>(code & 0xFF);
    }
}

// JIS row/cell bytes (0x21-0x7E each) as the code page 932 character at the same place.
void PutJisCell(char*& o, const std::uint16_t* canonical, unsigned j1, unsigned j2) {
    const unsigned code = text::layout::JisToSjis(j1 << 8 | j2);
    PutPair(o, canonical, code >> 8, code & 0xFF);
}

constexpr bool IsHalfWidthKatakana(unsigned char c) {
    return c >= 0xA1 && c <= 0xDF;
}
constexpr bool IsJisByte(unsigned char c) {
    return c >= 0x21 && c <= 0x7E;
}

class Iso2022JpDecoder final : public ByteSink {
public:
    explicit Iso2022JpDecoder(ByteSink& next) : m_next(next), m_canonical(CanonicalCodes()) {}

    void Write(std::string_view text) override {
        char* o = m_out.Begin(text.size());
        const auto* in = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t size = text.size();
        std::size_t i = 0;
        while (i < size) {
            const unsigned char c = in[i];
            if (m_escape != 0 || c == 0x1B) {
                if (Escape(c, o)) ++i;
            } else if (m_singleShift && c != '\r' && c != '\n') {
                m_singleShift = false;  // one character of the set ESC . chose
                FlushLead(o);
                PutSubstitute(o);
                ++i;
            } else if (c == 0x0E || c == 0x0F) {
                FlushLead(o);
                m_shiftedOut = c == 0x0E;
                ++i;
            } else if (c >= 0x80) {
                FlushLead(o);
                if (IsHalfWidthKatakana(c)) {
                    *o++ = static_cast<char>(c);
                } else {
                    PutSubstitute(o);
                }
                ++i;
            } else if ((c == '\r' || c == '\n') && (m_shiftedOut || m_set != Set::Ascii)) {
                // Every line starts in ASCII, so one broken line does not garble the rest.
                FlushLead(o);
                m_set = Set::Ascii;
                m_shiftedOut = false;
                *o++ = static_cast<char>(c);
                ++i;
            } else if (m_shiftedOut || m_set == Set::Katakana) {
                if (c >= 0x21 && c <= 0x5F) {
                    *o++ = static_cast<char>(c + 0x80);
                } else if (IsJisByte(c)) {
                    PutSubstitute(o);
                } else {
                    *o++ = static_cast<char>(c);
                }
                ++i;
            } else if (m_set == Set::Ascii) {
                std::size_t end = i;
                while (end < size && IsPlainAscii(in[end])) ++end;
                std::memcpy(o, in + i, end - i);
                o += end - i;
                i = end;
            } else {
                i = DoubleBytes(in, size, i, o);
            }
        }
        m_next.Write(m_out.Written(o));
    }

    void Close() override {
        char* o = m_out.Begin(0);
        FlushLead(o);
        if (m_escape != 0) PutSubstitute(o);
        m_escape = 0;
        m_next.Write(m_out.Written(o));
        m_next.Close();
    }

private:
    enum class Set { Ascii, Katakana, Jis0208, Jis0213, Foreign };

    static bool IsPlainAscii(unsigned char c) {
        return c < 0x80 && c != 0x1B && c != 0x0E && c != 0x0F;
    }

    // Pairs of JIS bytes; a byte that is not one (a blank, say) passes on its own.
    std::size_t DoubleBytes(const unsigned char* in, std::size_t size, std::size_t i, char*& o) {
        if (m_lead == 0) {
            while (i + 1 < size && IsJisByte(in[i]) && IsJisByte(in[i + 1])) {
                PutJis(in[i], in[i + 1], o);
                i += 2;
            }
            if (i >= size) return i;
        }
        const unsigned char c = in[i];
        if (c == 0x1B || c == 0x0E || c == 0x0F || c >= 0x80 || c == '\r' || c == '\n') {
            return i;  // handled by Write
        }
        if (!IsJisByte(c)) {
            FlushLead(o);
            *o++ = static_cast<char>(c);
        } else if (m_lead == 0) {
            m_lead = c;
        } else {
            PutJis(m_lead, c, o);
            m_lead = 0;
        }
        return i + 1;
    }

    void PutJis(unsigned j1, unsigned j2, char*& o) {
        // Rows 85 and up of JIS X 0213 hold other characters than code page 932 there.
        if (m_set == Set::Foreign || (m_set == Set::Jis0213 && j1 >= 0x75)) {
            PutSubstitute(o);
            return;
        }
        PutJisCell(o, m_canonical, j1, j2);
    }

    void FlushLead(char*& o) {
        if (m_lead != 0) PutSubstitute(o);
        m_lead = 0;
    }

    // Takes one byte of an escape sequence (ESC, then up to three more). False when the
    // byte does not belong to a known sequence and has to be read again as text.
    bool Escape(unsigned char c, char*& o) {
        if (c == 0x1B) {
            FlushLead(o);
            if (m_escape != 0) PutSubstitute(o);  // an unfinished sequence, then a new one
            m_escape = 0x1B;
            return true;
        }
        Set set = Set::Ascii;
        bool known = true;
        const bool final = c >= 0x40 && c <= 0x7E;
        if (m_escape == 0x1B && (c == '(' || c == '$' || c == '.')) {
            m_escape = c;
            return true;
        } else if (m_escape == 0x1B && c == 'N') {
            m_escape = 0;
            m_singleShift = true;
            return true;
        } else if (m_escape == '.') {
            // A 96-character set for single shifts (ISO-2022-JP-2): the current set stays.
            m_escape = 0;
            if (final) return true;
            PutSubstitute(o);
            return false;
        } else if (m_escape == '$' && c == '(') {
            m_escape = '$' << 8 | '(';
            return true;
        } else if (m_escape == '(') {
            known = c == 'B' || c == 'J' || c == 'H' || c == 'I';
            set = c == 'I' ? Set::Katakana : Set::Ascii;
        } else if (m_escape == '$') {
            known = c == '@' || c == 'B' || c == 'A';
            set = c == 'A' ? Set::Foreign : Set::Jis0208;
        } else if (m_escape == ('$' << 8 | '(')) {
            // Any final byte names a two-byte set; those without a Shift-JIS form are foreign.
            known = final;
            set = c == 'B' ? Set::Jis0208 : c == 'Q' || c == 'O' ? Set::Jis0213 : Set::Foreign;
        } else {
            known = false;
        }
        m_escape = 0;
        if (!known) {
            PutSubstitute(o);  // marks the unknown sequence; its last byte is read as text
            return false;
        }
        m_set = set;
        m_shiftedOut = false;
        m_singleShift = false;
        return true;
    }

    ByteSink& m_next;
    const std::uint16_t* m_canonical;
    PieceBuffer m_out;
    unsigned m_escape = 0;  // 0, ESC, or the bytes of the sequence read after ESC
    Set m_set = Set::Ascii;
    bool m_shiftedOut = false;
    bool m_singleShift = false;  // ESC N: the next byte is a character of another set
    unsigned m_lead = 0;
};

class ShiftJisDecoder final : public ByteSink {
public:
    ShiftJisDecoder(ByteSink& next, bool jisX0213)
        : m_next(next), m_canonical(CanonicalCodes()), m_jisX0213(jisX0213) {}

    void Write(std::string_view text) override {
        char* o = m_out.Begin(text.size());
        const auto* in = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t size = text.size();
        std::size_t i = 0;
        if (m_lead != 0 && size > 0) i = Pair(m_lead, in[0], o) - 1;
        m_lead = 0;
        while (i < size) {
            i = CopyAscii(in, i, size, o);
            if (i >= size) break;
            const unsigned char c = in[i];
            if (IsHalfWidthKatakana(c)) {
                *o++ = static_cast<char>(c);
                ++i;
            } else if (!sjis::IsLeadByte(c)) {
                PutSubstitute(o);
                ++i;
            } else if (i + 1 == size) {
                m_lead = c;  // the trail byte comes with the next piece
                ++i;
            } else {
                i += Pair(c, in[i + 1], o);
            }
        }
        m_next.Write(m_out.Written(o));
    }

    void Close() override {
        char* o = m_out.Begin(0);
        if (m_lead != 0) PutSubstitute(o);
        m_lead = 0;
        m_next.Write(m_out.Written(o));
        m_next.Close();
    }

private:
    // Writes the character lead+trail; returns the bytes it used (1 when trail cannot
    // follow a lead byte and has to be read again).
    std::size_t Pair(unsigned lead, unsigned char trail, char*& o) {
        if (trail < 0x40 || trail > 0xFC || trail == 0x7F) {
            PutSubstitute(o);
            return 1;
        }
        if (m_jisX0213 && lead >= kJisX0213ForeignLead) {
            PutSubstitute(o);
            return 2;
        }
        PutPair(o, m_canonical, lead, trail);
        // An undefined pair does not take an ASCII byte with it: that is read again.
        return m_canonical[lead << 8 | trail] == 0 && trail < 0x80 ? 1 : 2;
    }

    // Row 85 of JIS X 0213 and beyond.
    static constexpr unsigned kJisX0213ForeignLead = 0xEB;

    ByteSink& m_next;
    const std::uint16_t* m_canonical;
    const bool m_jisX0213;
    PieceBuffer m_out;
    unsigned m_lead = 0;
};

constexpr bool IsEucByte(unsigned char c) {
    return c >= 0xA1 && c <= 0xFE;
}

// Rows 85-94 of both EUC-JP planes are user-defined in code page 932's EUC form, and hold
// JIS X 0213 characters in other EUC-JP forms: no character this program can show.
constexpr bool IsEucUserRow(unsigned char lead) {
    return lead - 0xA0u >= text::layout::kEucUserFirstRow;
}

// One EUC-JP character at the front: its length, 0 when the bytes end inside it.
// An invalid byte is one byte; a pair or triple of EUC bytes is one character, defined or not.
std::size_t EucCharLength(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    const std::size_t length = c < 0x80 ? 1 : c == 0x8F ? 3 : c == 0x8E || IsEucByte(c) ? 2 : 1;
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= n) return 0;
        if (!IsEucByte(p[k])) return k;
    }
    return length;
}

// EUC-JP in code page 932's form (with the NEC and IBM characters), mapped straight onto code
// page 932 codes like ISO-2022-JP. An undefined code is one substitute for all its bytes.
class EucJpDecoder final : public ByteSink {
public:
    EucJpDecoder(ByteSink& next, bool jisX0213)
        : m_next(next),
          m_canonical(CanonicalCodes()),
          m_jisX0213(jisX0213),
          m_plane2("CP932", "EUC-JP-MS") {}

    void Write(std::string_view text) override {
        if (!m_held.empty()) {
            // A character cut at the end of the last piece: complete it first.
            const std::size_t take = std::min<std::size_t>(text.size(), 3 - m_held.size());
            std::string joined = m_held + std::string(text.substr(0, take));
            m_held.clear();
            const std::size_t before = joined.size() - take;
            char* o = m_out.Begin(joined.size());
            const std::size_t used = Decode(joined, o);
            m_next.Write(m_out.Written(o));
            if (used < before) {
                m_held = joined.substr(used);  // still cut: the piece was too short
                return;
            }
            text.remove_prefix(used - before);
        }
        char* o = m_out.Begin(text.size());
        const std::size_t used = Decode(text, o);
        m_held.assign(text.substr(used));
        m_next.Write(m_out.Written(o));
    }

    void Close() override {
        char* o = m_out.Begin(0);
        if (!m_held.empty()) PutSubstitute(o);
        m_held.clear();
        m_next.Write(m_out.Written(o));
        m_next.Close();
    }

private:
    // Decodes whole characters from the front; returns the bytes used (the rest is cut).
    std::size_t Decode(std::string_view text, char*& o) {
        const auto* in = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t size = text.size();
        std::size_t i = 0;
        while (i < size) {
            i = CopyAscii(in, i, size, o);
            if (i >= size) break;
            const std::size_t length = EucCharLength(in + i, size - i);
            if (length == 0) break;
            Put(in + i, length, o);
            i += length;
        }
        return i;
    }

    void Put(const unsigned char* p, std::size_t length, char*& o) {
        if (length == 2 && p[0] == 0x8E) {
            if (IsHalfWidthKatakana(p[1])) {
                *o++ = static_cast<char>(p[1]);
            } else {
                PutSubstitute(o);
            }
        } else if (length == 2 && !IsEucUserRow(p[0])) {
            PutJisCell(o, m_canonical, p[0] & 0x7F, p[1] & 0x7F);
        } else if (length == 3 && !m_jisX0213 && !IsEucUserRow(p[1]) &&
                   m_plane2.Strict(std::string_view(reinterpret_cast<const char*>(p), 3), m_sjis)) {
            std::memcpy(o, m_sjis.data(), m_sjis.size());  // one character: at most 2 bytes
            o += m_sjis.size();
        } else {
            PutSubstitute(o);
        }
    }

    ByteSink& m_next;
    const std::uint16_t* m_canonical;
    const bool m_jisX0213;
    text::Converter m_plane2;  // the 0x8F plane (JIS X 0212 and the IBM characters)
    std::string m_sjis;
    PieceBuffer m_out;
    std::string m_held;
};

}  // namespace

bool IsEucJpText(std::string_view text, bool complete) {
    const std::uint16_t* canonical = CanonicalCodes();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = in[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t full = c == 0x8F ? 3 : c == 0x8E || IsEucByte(c) ? 2 : 0;
        const std::size_t length = EucCharLength(in + i, text.size() - i);
        if (length == 0) return !complete;
        if (full == 0 || length != full) return false;
        if (c == 0x8E && !IsHalfWidthKatakana(in[i + 1])) return false;
        if (c == 0x8F ? IsEucUserRow(in[i + 1]) : c != 0x8E && IsEucUserRow(c)) return false;
        if (IsEucByte(c)) {
            const unsigned code = text::layout::JisToSjis((c & 0x7F) << 8 | (in[i + 1] & 0x7F));
            if (canonical[code] == 0) return false;
        }
        i += length;
    }
    return true;
}

std::unique_ptr<ByteSink> MakeEucJpDecoder(ByteSink& next, bool jisX0213) {
    return std::make_unique<EucJpDecoder>(next, jisX0213);
}

std::unique_ptr<ByteSink> MakeIso2022JpDecoder(ByteSink& next) {
    return std::make_unique<Iso2022JpDecoder>(next);
}

std::unique_ptr<ByteSink> MakeShiftJisDecoder(ByteSink& next, bool jisX0213) {
    return std::make_unique<ShiftJisDecoder>(next, jisX0213);
}

}  // namespace mime
