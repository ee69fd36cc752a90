// Writes charset_tables.inc from the C library's iconv: the tables the iconv-free engine
// converts with. Run on Linux after a change of the C library, and commit the output:
//   cmake --build build --target make_tables
//   build/src/text/make_tables > src/text/charset_tables.inc
// It stops with a message where iconv leaves the layout the engine assumes.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "text/charset_layout.h"

namespace {

using text::layout::Pair;

[[noreturn]] void Fail(const char* what, unsigned code) {
    std::fprintf(stderr, "make_tables: %s 0x%X\n", what, code);
    std::exit(1);
}

std::optional<std::string> Convert(const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) Fail("iconv does not know a charset", 0);
    char buffer[64];
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(dst - buffer));
}

// The one code point that `bytes` decode to in `charset`, or 0 when they are not exactly
// one valid character.
unsigned Decode(const char* charset, const std::string& bytes) {
    const std::optional<std::string> utf32 = Convert("UTF-32LE", charset, bytes);
    if (!utf32 || utf32->size() != 4) return 0;
    unsigned code = 0;
    for (int i = 3; i >= 0; --i) code = code << 8 | static_cast<unsigned char>((*utf32)[i]);
    if (code > 0xFFFF) Fail("a character beyond 16 bits from", code);
    return code;
}

std::optional<std::string> Encode(const char* charset, unsigned code) {
    const std::string utf32 = {static_cast<char>(code), static_cast<char>(code >> 8),
                               static_cast<char>(code >> 16), 0};
    return Convert(charset, "UTF-32LE", utf32);
}

std::string Bytes(std::initializer_list<unsigned> bytes) {
    std::string s;
    for (unsigned b : bytes) s += static_cast<char>(b);
    return s;
}

unsigned Code(const std::string& bytes) {
    unsigned code = 0;
    for (char c : bytes) code = code << 8 | static_cast<unsigned char>(c);
    return code;
}

void PrintArray(const char* comment, const char* declaration,
                const std::vector<std::uint16_t>& values, int perLine) {
    std::printf("\n// %s\n%s = {", comment, declaration);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::printf("%s0x%04X,", i % perLine == 0 ? "\n    " : " ", values[i]);
    }
    std::printf("\n};\n");
}

void PrintPairs(const char* comment, const char* name, const std::vector<Pair>& pairs) {
    std::printf("\n// %s\ninline constexpr std::array<Pair, %zu> %s = {{", comment, pairs.size(),
                name);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        std::printf("%s{0x%04X, 0x%04X},", i % 5 == 0 ? "\n    " : " ", pairs[i].from, pairs[i].to);
    }
    std::printf("\n}};\n");
}

// Code page 932: single bytes are ASCII and half-width katakana, the user-defined leads
// follow their rule, and the table holds every other double-byte code.
std::vector<std::uint16_t> Cp932Pairs() {
    using namespace text::layout;
    for (unsigned b = 0; b < 0x100; ++b) {
        const unsigned expected = b < 0x80 ? b : b >= 0xA1 && b <= 0xDF ? 0xFF61 + b - 0xA1 : 0;
        if (IsCp932Lead(b)) continue;
        if (Decode("CP932", Bytes({b})) != expected) Fail("unexpected single byte", b);
    }
    std::vector<std::uint16_t> table;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsCp932Lead(lead)) continue;
        for (unsigned trail = kCp932FirstTrail; trail <= kCp932LastTrail; ++trail) {
            const unsigned code = Decode("CP932", Bytes({lead, trail}));
            if (!IsCp932UserLead(lead)) {
                table.push_back(static_cast<std::uint16_t>(code));
            } else if (code != (trail == 0x7F ? 0 : Cp932UserCharacter(lead, trail))) {
                Fail("a user-defined code off the rule", lead << 8 | trail);
            }
        }
    }
    if (table.size() != kCp932TableLeads * kCp932Trails) Fail("a table of another size", 0);
    return table;
}

// Where the encoder does not write what the engine's inversion of the table gives.
std::vector<Pair> EncodingDifferences(const char* charset, const std::vector<std::uint16_t>& model,
                                      bool (*keep)(const std::string&)) {
    std::vector<Pair> differences;
    for (unsigned code = 1; code <= 0xFFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        const std::optional<std::string> bytes = Encode(charset, code);
        unsigned written = 0;
        if (bytes) {
            if (!keep(*bytes)) Fail("an encoding the engine cannot write for", code);
            written = Code(*bytes);
        }
        if (written != model[code]) {
            differences.push_back(
                {static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(written)});
        }
    }
    return differences;
}

// Rows 1-84 of a 94 x 94 set, decoded with `decode`, where they differ from code page 932 at
// the same place (as JisCell reads them). Rows 85-94 hold nothing, or follow `userFirst`.
template <typename Decoder>
std::vector<Pair> CellDifferences(const std::vector<std::uint16_t>& cp932, bool necRow,
                                  unsigned userFirst, Decoder decode) {
    using namespace text::layout;
    std::vector<Pair> differences;
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
            const unsigned own = decode(j1, j2), row = j1 - 0x20;
            if (row >= kEucUserFirstRow) {
                const unsigned user =
                    userFirst == 0 ? 0 : EucUserCharacter(userFirst, row, j2 - 0x20);
                if (own != user) Fail("a cell of rows 85-94 off the rule", j1 << 8 | j2);
                continue;
            }
            if (own != JisCell(cp932.data(), nullptr, 0, necRow, j1 << 8 | j2)) {
                differences.push_back(
                    {static_cast<std::uint16_t>(j1 << 8 | j2), static_cast<std::uint16_t>(own)});
            }
        }
    }
    return differences;
}

bool OneOrTwoBytes(const std::string& bytes) {
    return bytes.size() == 1 || bytes.size() == 2;
}

// ISO-2022-JP as the encoder writes one character from the initial state: the JIS X 0208
// code for ESC $ B, the byte for ESC ( J (the engine knows those two), or ASCII.
bool IsoSequence(const std::string& bytes) {
    return bytes.size() == 1 || bytes == "\x1B(J\x5C\x1B(B" || bytes == "\x1B(J\x7E\x1B(B" ||
           (bytes.size() == 8 && bytes.starts_with("\x1B$B") && bytes.ends_with("\x1B(B"));
}

}  // namespace

int main() {
    using namespace text::layout;
    const std::vector<std::uint16_t> cp932 = Cp932Pairs();

    std::vector<std::uint16_t> cp932Model(0x10000);
    InvertCp932(cp932.data(), cp932Model.data());
    const std::vector<Pair> cp932Encoding = EncodingDifferences("CP932", cp932Model, OneOrTwoBytes);

    const std::vector<Pair> jis0208 =
        CellDifferences(cp932, false, 0, [](unsigned j1, unsigned j2) {
            return Decode("ISO-2022-JP", Bytes({0x1B, '$', 'B', j1, j2}));
        });
    std::vector<std::uint16_t> jisModel(0x10000);
    InvertIso2022Jp(cp932.data(), jis0208.data(), jis0208.size(), jisModel.data());
    std::vector<Pair> isoEncoding;
    for (unsigned code = 1; code <= 0xFFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        const std::optional<std::string> bytes = Encode("ISO-2022-JP", code);
        if (bytes && !IsoSequence(*bytes)) Fail("an unexpected ISO-2022-JP form for", code);
        const unsigned written = !bytes ? 0 : bytes->size() == 8 ? Code(bytes->substr(3, 2)) : 0;
        const bool single = bytes && bytes->size() != 8;
        if (single != (code < 0x80 || code == 0xA5 || code == 0x203E)) {
            Fail("an unexpected single-byte ISO-2022-JP form for", code);
        }
        if (!single && written != jisModel[code]) {
            isoEncoding.push_back(
                {static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(written)});
        }
    }

    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        // 0x80-0x9F but the two shift bytes are the C1 controls; 0x8E, 0x8F and 0xA0-0xFE
        // lead.
        const bool lead = b == 0x8E || b == 0x8F || (b >= 0xA0 && b <= 0xFE);
        const unsigned single = b <= 0x9F ? b : 0;
        if (!lead && Decode("EUC-JP-MS", Bytes({b})) != single) {
            Fail("an EUC-JP-MS single byte", b);
        }
        const unsigned kana = b >= 0xA1 && b <= 0xDF ? 0xFF61 + b - 0xA1 : 0;
        if (Decode("EUC-JP-MS", Bytes({0x8E, b})) != kana) Fail("an EUC-JP-MS 0x8E byte", b);
    }
    const std::vector<Pair> eucCells =
        CellDifferences(cp932, true, kEucUserFirst, [](unsigned j1, unsigned j2) {
            return Decode("EUC-JP-MS", Bytes({j1 | 0x80, j2 | 0x80}));
        });
    std::vector<std::uint16_t> euc0x8F;
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
        const unsigned row = j1 - 0x20;
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
            const unsigned code = Decode("EUC-JP-MS", Bytes({0x8F, j1 | 0x80, j2 | 0x80}));
            if (row >= kEuc0x8FFirstRow && row < kEucUserFirstRow) {
                euc0x8F.push_back(static_cast<std::uint16_t>(code));
            } else if (code != (row < kEucUserFirstRow
                                    ? 0
                                    : EucUserCharacter(kEuc0x8FUserFirst, row, j2 - 0x20))) {
                Fail("an EUC-JP-MS 0x8F cell off the rule", j1 << 8 | j2);
            }
        }
    }

    std::printf(
        "// Generated by make_tables.cpp from the C library's iconv; do not edit.\n"
        "// Included once, by table_engine.cpp.\n");
    char declaration[160];
    std::snprintf(declaration, sizeof declaration,
                  "inline constexpr std::uint16_t kCp932Pairs[%zu]", cp932.size());
    PrintArray(
        "Code page 932: the character of each double-byte code, lead by lead (0x81-0x9F,\n"
        "// 0xE0-0xEF, 0xFA-0xFC), trail bytes 0x40-0xFC; 0 where undefined.",
        declaration, cp932, 8);
    PrintPairs(
        "Code page 932 encoding where it is not the inversion of kCp932Pairs:\n"
        "// character, code (0: none).",
        "kCp932Encoding", cp932Encoding);
    PrintPairs(
        "JIS X 0208 as ISO-2022-JP holds it, where it differs from code page 932 (JisCell):\n"
        "// JIS code, character (0: none).",
        "kJis0208Cells", jis0208);
    PrintPairs(
        "ISO-2022-JP encoding where it is not the inversion of kJis0208Cells:\n"
        "// character, JIS code (0: none).",
        "kJis0208Encoding", isoEncoding);
    PrintPairs(
        "EUC-JP-MS double bytes where they differ from code page 932 (JisCell):\n"
        "// JIS code, character (0: none).",
        "kEucJpMsCells", eucCells);
    std::snprintf(declaration, sizeof declaration,
                  "inline constexpr std::uint16_t kEucJpMs0x8F[%zu]", euc0x8F.size());
    PrintArray(
        "EUC-JP-MS triple bytes 0x8F: the character of each cell of the rows\n"
        "// kEuc0x8FFirstRow to 84; 0 where undefined.",
        declaration, euc0x8F, 8);
    return 0;
}
