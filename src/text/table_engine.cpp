// Converts through Unicode code points with the program's own tables (charset_tables.inc,
// made from the C library's iconv by make_tables.cpp), so the Japanese charsets come out
// the same on every platform, byte for byte, invalid and cut input included.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "text/charset_layout.h"
#include "text/engine.h"

namespace text {
namespace {

using layout::Pair;
#include "text/charset_tables.inc"

// The charsets the tables cover. Known maps the exact names to them.
enum class Charset { Ascii, Utf8, Utf16Le, Cp932, Iso2022Jp, EucJpMs };

// Names are compared exactly, case included. Any other spelling returns nullopt, and
// OpenTableEngine then gives no engine.
std::optional<Charset> Known(std::string_view name) {
    if (name == "US-ASCII") return Charset::Ascii;
    if (name == "UTF-8") return Charset::Utf8;
    if (name == "UTF-16LE") return Charset::Utf16Le;
    if (name == "CP932") return Charset::Cp932;
    if (name == "ISO-2022-JP") return Charset::Iso2022Jp;
    if (name == "EUC-JP-MS") return Charset::EucJpMs;
    return std::nullopt;
}

// Flat tables for lookups, each built from the compact ones on first use.
using EncodingTable = std::array<std::uint16_t, 0x10000>;  // character -> code, 0: none
using CellTable = std::array<std::uint16_t, 94 * 94>;      // JIS code -> character, 0: none

// Row-major index into a 94x94 table for two bytes in 0x21-0x7E. E.g. 0x30 0x21 gives 15*94 + 0 =
// 1410. Callers must keep both bytes in that range.
constexpr std::size_t CellIndex(unsigned j1, unsigned j2) {
    return (j1 - 0x21) * 94 + j2 - 0x21;
}

const EncodingTable& Cp932Encoding() {
    // The initializer runs once, on the first call, and the table lives on the heap (65536 entries
    // of 16 bits). InvertCp932 fills it first; the kCp932Encoding pairs then overwrite single
    // entries, so they win where both give a code.
    static const auto table = [] {
        auto t = std::make_unique<EncodingTable>();
        layout::InvertCp932(kCp932Pairs, t->data());
        for (const Pair& p : kCp932Encoding) (*t)[p.from] = p.to;
        return t;
    }();
    return *table;
}

template <std::size_t N>
std::unique_ptr<CellTable> Cells(const std::array<Pair, N>& cells, bool necRow,
                                 unsigned userFirst) {
    auto t = std::make_unique<CellTable>();
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
        const unsigned row = j1 - 0x20;
        // row and j2 - 0x20 are 1-based. With userFirst nonzero, rows from kEucUserFirstRow up are
        // computed by EucUserCharacter; every other cell comes from JisCell.
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
            (*t)[CellIndex(j1, j2)] = static_cast<std::uint16_t>(
                userFirst != 0 && row >= layout::kEucUserFirstRow
                    ? layout::EucUserCharacter(userFirst, row, j2 - 0x20)
                    : layout::JisCell(kCp932Pairs, cells.data(), cells.size(), necRow,
                                      j1 << 8 | j2));
        }
    }
    return t;
}

const CellTable& Jis0208() {
    // JIS X 0208 uses neither the necRow flag nor computed user rows; the EUC-JP-MS table below
    // uses both.
    static const auto table = Cells(kJis0208Cells, false, 0);
    return *table;
}

const EncodingTable& Jis0208Encoding() {
    static const auto table = [] {
        auto t = std::make_unique<EncodingTable>();
        layout::InvertIso2022Jp(kCp932Pairs, kJis0208Cells.data(), kJis0208Cells.size(), t->data());
        for (const Pair& p : kJis0208Encoding) (*t)[p.from] = p.to;
        return t;
    }();
    return *table;
}

const CellTable& EucJpMs() {
    static const auto table = Cells(kEucJpMsCells, true, layout::kEucUserFirst);
    return *table;
}

// A value above every code point, so it never collides with a decoded character; Convert skips Put
// for it but still consumes its bytes.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;  // an escape sequence: bytes, no character

// One step of a decoder: with Stop::End, `length` bytes that hold the character `code`, or
// an escape sequence (kNoCharacter).
struct Decoded {
    Stop stop;
    std::size_t length;
    char32_t code;
};

// Both carry length 0; Convert stops at them without advancing the input.
constexpr Decoded kBad{Stop::Bad, 0, 0};
constexpr Decoded kCut{Stop::Cut, 0, 0};

constexpr bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
constexpr bool IsEucByte(unsigned char c) {
    return c >= 0xA1 && c <= 0xFE;
}
constexpr bool IsJisByte(unsigned char c) {
    return c >= 0x21 && c <= 0x7E;
}
constexpr bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// UTF-8 as the C library reads it: a sequence cut off is only "cut" while the bytes that
// are there continue it, whatever it would come to; a whole one must be the shortest form
// of a code point up to U+10FFFF, not a surrogate.
Decoded DecodeUtf8(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    if (c < 0x80) return {Stop::End, 1, c};
    std::size_t length;
    char32_t code;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF7) {
        length = 4, code = c & 0x07;
    } else if (c >= 0xF8 && c <= 0xFB) {
        length = 5, code = c & 0x03;
    } else if (c >= 0xFC && c <= 0xFD) {
        length = 6, code = c & 0x01;
    } else {
        return kBad;
    }
    // E.g. E3 80 at the end of the input is Cut, while E3 41 is Bad. Leads for 5 and 6 bytes are
    // accepted so that a cut one counts as Cut, but a whole one always exceeds 0x10FFFF below and
    // ends as Bad.
    if (n < length) {
        for (std::size_t i = 1; i < n; ++i) {
            if (!IsContinuation(p[i])) return kBad;
        }
        return kCut;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(p[i])) return kBad;
        code = code << 6 | (p[i] & 0x3F);
    }
    // The smallest code point for each length; anything less is an overlong form. E.g. E0 80 80
    // gives 0 < 0x800 and is Bad.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    if (code < kShortest[length] || code > 0x10FFFF || IsSurrogate(code)) return kBad;
    return {Stop::End, length, code};
}

Decoded DecodeUtf16Le(const unsigned char* p, std::size_t n) {
    if (n < 2) return kCut;
    const char32_t first = p[0] | p[1] << 8;
    if (!IsSurrogate(first)) return {Stop::End, 2, first};
    // A trailing surrogate alone is Bad. E.g. 3D D8 00 DE gives 0xD83D and 0xDE00, so 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (first >= 0xDC00) return kBad;
    if (n < 4) return kCut;
    const char32_t second = p[2] | p[3] << 8;
    if (second < 0xDC00 || second > 0xDFFF) return kBad;
    return {Stop::End, 4, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)};
}

constexpr bool IsHalfWidthKatakana(unsigned char c) {
    return c >= 0xA1 && c <= 0xDF;
}
constexpr char32_t HalfWidthKatakana(unsigned char c) {
    // 0xA1 maps to U+FF61 and each following byte to the next code point, up to 0xDF -> U+FF9F.
    return 0xFF61 + c - 0xA1;
}

Decoded DecodeCp932(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    if (c < 0x80) return {Stop::End, 1, c};
    if (IsHalfWidthKatakana(c)) return {Stop::End, 1, HalfWidthKatakana(c)};
    if (!layout::IsCp932Lead(c)) return kBad;
    if (n < 2) return kCut;
    const unsigned char trail = p[1];
    if (trail < layout::kCp932FirstTrail || trail > layout::kCp932LastTrail) return kBad;
    // Leads of the user area compute their code point instead of looking it up; a 0x7F trail there
    // is Bad.
    if (layout::IsCp932UserLead(c)) {
        if (trail == 0x7F) return kBad;
        return {Stop::End, 2, layout::Cp932UserCharacter(c, trail)};
    }
    const char32_t code = kCp932Pairs[layout::Cp932Index(c, trail)];
    // A zero in kCp932Pairs marks an undefined byte pair.
    if (code == 0) return kBad;
    return {Stop::End, 2, code};
}

Decoded DecodeEucJpMs(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    // Bytes below 0x80, and 0x80-0x9F apart from the single shifts 0x8E and 0x8F, decode to the
    // code point of the same value. 0xA0 falls through and ends Bad at the pair check.
    if (c < 0x80 || (c <= 0x9F && c != 0x8E && c != 0x8F)) return {Stop::End, 1, c};
    if (c == 0xFF) return kBad;
    if (c == 0x8E) {
        if (n < 2) return kCut;
        if (!IsHalfWidthKatakana(p[1])) return kBad;
        return {Stop::End, 2, HalfWidthKatakana(p[1])};
    }
    if (c == 0x8F) {
        if (n >= 2 && p[1] < 0xA1) return kBad;  // 0xFF is only found bad with a third byte
        if (n < 3) return kCut;
        if (!IsEucByte(p[1]) || !IsEucByte(p[2])) return kBad;
        // Both are 1-based (0xA1 -> 1), hence cell - 1 in the index. Rows below kEuc0x8FFirstRow
        // keep code 0 and end Bad.
        const unsigned row = p[1] - 0xA0, cell = p[2] - 0xA0;
        char32_t code = 0;
        if (row >= layout::kEucUserFirstRow) {
            code = layout::EucUserCharacter(layout::kEuc0x8FUserFirst, row, cell);
        } else if (row >= layout::kEuc0x8FFirstRow) {
            code = kEucJpMs0x8F[(row - layout::kEuc0x8FFirstRow) * 94 + cell - 1];
        }
        if (code == 0) return kBad;
        return {Stop::End, 3, code};
    }
    if (n < 2) return kCut;
    if (!IsEucByte(c) || !IsEucByte(p[1])) return kBad;
    // Clearing the high bit of both bytes gives the JIS cell: e.g. B0 A1 -> 0x30 0x21.
    const char32_t code = EucJpMs()[CellIndex(c & 0x7F, p[1] & 0x7F)];
    if (code == 0) return kBad;
    return {Stop::End, 2, code};
}

enum class JisSet : unsigned char { Ascii, Roman, Jis0208 };

// ISO-2022-JP as the C library reads it: the four escape sequences of ASCII, JIS X 0201
// Roman and JIS X 0208 switch sets; any other ESC is a character.
Decoded DecodeIso2022Jp(const unsigned char* p, std::size_t n, JisSet& set) {
    const unsigned char c = p[0];
    // An ESC cannot be judged before three bytes are present, so with fewer bytes the call is Cut.
    // An ESC that matches none of the four sequences falls through and is read as the byte 0x1B.
    if (c == 0x1B) {
        if (n < 3) return kCut;
        if (p[1] == '(' && (p[2] == 'B' || p[2] == 'J')) {
            set = p[2] == 'B' ? JisSet::Ascii : JisSet::Roman;
            return {Stop::End, 3, kNoCharacter};
        }
        if (p[1] == '$' && (p[2] == '@' || p[2] == 'B')) {
            set = JisSet::Jis0208;
            return {Stop::End, 3, kNoCharacter};
        }
    }
    // Eight-bit bytes are Bad in every set.
    if (c >= 0x80) return kBad;
    if (set == JisSet::Roman) {
        return {Stop::End, 1, c == 0x5C ? char32_t{0xA5} : c == 0x7E ? char32_t{0x203E} : c};
    }
    // In JIS X 0208 a control byte or the space still passes as one byte; only 0x21-0x7E starts a
    // pair.
    if (set == JisSet::Ascii || !IsJisByte(c)) return {Stop::End, 1, c};
    if (n < 2) return kCut;
    if (!IsJisByte(p[1])) return kBad;
    const char32_t code = Jis0208()[CellIndex(c, p[1])];
    if (code == 0) return kBad;
    return {Stop::End, 2, code};
}

void PutUtf8(char32_t c, std::string& out) {
    // The length follows from the value. E.g. U+3013 gives E3, then 0x80 | ((0x3013 >> 6) & 0x3F)
    // = 80, then 0x80 | 0x13 = 93.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        const char bytes[] = {static_cast<char>(0xC0 | c >> 6),
                              static_cast<char>(0x80 | (c & 0x3F))};
        out.append(bytes, 2);
    } else if (c < 0x10000) {
        const char bytes[] = {static_cast<char>(0xE0 | c >> 12),
                              static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                              static_cast<char>(0x80 | (c & 0x3F))};
        out.append(bytes, 3);
    } else {
        const char bytes[] = {
            static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
            static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(bytes, 4);
    }
}

void PutUtf16Le(char32_t c, std::string& out) {
    auto unit = [&](char32_t u) {
        const char bytes[] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        out.append(bytes, 2);
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        // Above 0xFFFF a surrogate pair is written. E.g. U+1F600 gives D83D then DE00, each unit
        // low byte first.
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

void PutCode(unsigned code, std::string& out) {
    // A code above 0xFF is written as two bytes, high first; any other code is one byte.
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

bool PutCp932(char32_t c, std::string& out) {
    // U+0000 is written directly because 0 in the encoding table means no code.
    if (c == 0) {
        out += '\0';
        return true;
    }
    // The table is indexed by 16-bit values only, so anything above U+FFFF has no code.
    if (c > 0xFFFF) return false;
    const unsigned code = Cp932Encoding()[c];
    if (code == 0) return false;
    PutCode(code, out);
    return true;
}

// The byte of a character in JIS X 0201 Roman, which has the yen sign and the overline where
// ASCII has the backslash and the tilde.
char RomanByte(char32_t c) {
    return static_cast<char>(c == 0xA5 ? 0x5C : c == 0x203E ? 0x7E : c);
}

// ISO-2022-JP as the C library writes it: a character stays in the set at hand when that
// holds it (JIS X 0201 Roman holds the printable ASCII but the backslash, the tilde and
// the space), else the escape sequence of the first set that holds it comes first.
bool PutIso2022Jp(char32_t c, JisSet& set, std::string& out) {
    const bool roman = c == 0xA5 || c == 0x203E;
    // E.g. while in Roman, 'A' is written as is, but a space fails this test and falls through to
    // switch back to ASCII.
    if (set == JisSet::Roman && (roman || (c >= 0x21 && c <= 0x7D && c != 0x5C))) {
        out += RomanByte(c);
        return true;
    }
    unsigned jis = 0;
    if (c >= 0x80 && !roman) {
        if (c > 0xFFFF) return false;
        jis = Jis0208Encoding()[c];
        if (jis == 0) return false;
    }
    // E.g. in ASCII, writing U+00A5 appends ESC ( J and then 0x5C, and leaves the set at Roman for
    // the next call.
    const JisSet needed = c < 0x80 ? JisSet::Ascii : roman ? JisSet::Roman : JisSet::Jis0208;
    if (set != needed) {
        out.append(needed == JisSet::Ascii   ? "\x1B(B"
                   : needed == JisSet::Roman ? "\x1B(J"
                                             : "\x1B$B");
        set = needed;
    }
    if (needed == JisSet::Jis0208) {
        PutCode(jis, out);
    } else {
        out += RomanByte(c);
    }
    return true;
}

class TableEngine final : public Engine {
public:
    // Runs of bytes are copied only when the source reads bytes below 0x80 as themselves (not
    // UTF-16LE units, nor ISO-2022-JP, where the current set changes their meaning) and the target
    // writes those characters as the same bytes.
    TableEngine(Charset to, Charset from)
        : m_to(to),
          m_from(from),
          m_asciiRuns(from != Charset::Utf16Le && from != Charset::Iso2022Jp &&
                      (to == Charset::Utf8 || to == Charset::Cp932 || to == Charset::Ascii)) {}

    Stop Convert(std::string_view& in, std::string& out) override {
        const auto* p = reinterpret_cast<const unsigned char*>(in.data());
        std::size_t n = in.size();
        Stop stop = Stop::End;
        while (n > 0) {
            if (m_asciiRuns && p[0] < 0x80) {
                // A whole run of bytes below 0x80 is appended in one step instead of being decoded
                // byte by byte.
                std::size_t run = 1;
                while (run < n && p[run] < 0x80) ++run;
                out.append(reinterpret_cast<const char*>(p), run);
                p += run, n -= run;
                continue;
            }
            const Decoded d = Decode(p, n);
            // On Bad or Cut, the loop stops at the start of the failing character, and in is set
            // to the unread rest, so the caller can substitute it or keep it for the next piece.
            if (d.stop != Stop::End) {
                stop = d.stop;
                break;
            }
            // A character the target cannot hold stops with Bad before its bytes are consumed.
            if (d.code != kNoCharacter && !Put(d.code, out)) {
                stop = Stop::Bad;
                break;
            }
            p += d.length, n -= d.length;
        }
        in = std::string_view(reinterpret_cast<const char*>(p), n);
        return stop;
    }

    void Finish(std::string& out) override {
        // ISO-2022-JP output left in another set gets ESC ( B so that it ends in ASCII. Reset then
        // prepares the engine for a new text.
        if (m_to == Charset::Iso2022Jp && m_toSet != JisSet::Ascii) out.append("\x1B(B");
        Reset();
    }

    void Reset() override { m_fromSet = m_toSet = JisSet::Ascii; }

private:
    Decoded Decode(const unsigned char* p, std::size_t n) {
        switch (m_from) {
            case Charset::Ascii:
                return p[0] < 0x80 ? Decoded{Stop::End, 1, p[0]} : kBad;
            case Charset::Utf8:
                return DecodeUtf8(p, n);
            case Charset::Utf16Le:
                return DecodeUtf16Le(p, n);
            case Charset::Cp932:
                return DecodeCp932(p, n);
            case Charset::EucJpMs:
                return DecodeEucJpMs(p, n);
            case Charset::Iso2022Jp:
                return DecodeIso2022Jp(p, n, m_fromSet);
        }
        return kBad;
    }

    bool Put(char32_t c, std::string& out) {
        switch (m_to) {
            case Charset::Ascii:
                if (c >= 0x80) return false;
                out += static_cast<char>(c);
                return true;
            case Charset::Utf8:
                PutUtf8(c, out);
                return true;
            case Charset::Utf16Le:
                PutUtf16Le(c, out);
                return true;
            case Charset::Cp932:
                return PutCp932(c, out);
            case Charset::Iso2022Jp:
                return PutIso2022Jp(c, m_toSet, out);
            // EucJpMs is never a target, because OpenTableEngine refuses it; Put returns false for
            // it here.
            case Charset::EucJpMs:
                break;
        }
        return false;
    }

    Charset m_to, m_from;
    bool m_asciiRuns;  // bytes below 0x80 are the same characters on both sides
    // The set the ISO-2022-JP input is in and the set last written to the output. Both carry over
    // from one Convert call to the next until Reset.
    JisSet m_fromSet = JisSet::Ascii, m_toSet = JisSet::Ascii;
};

}  // namespace

std::unique_ptr<Engine> OpenTableEngine(const char* to, const char* from) {
    const std::optional<Charset> target = Known(to), source = Known(from);
    // EUC-JP is only read: the program writes Shift-JIS, UTF-8 and ISO-2022-JP.
    if (!target || !source || *target == Charset::EucJpMs) return nullptr;
    return std::make_unique<TableEngine>(*target, *source);
}

}  // namespace text
