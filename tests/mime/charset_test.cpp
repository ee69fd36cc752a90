#include "mime/charset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class Collect final : public mime::ByteSink {
public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    void Close() override { closed = true; }
    std::string text;
    bool closed = false;
};

// Decodes bytes handed over in pieces of `step` bytes, as a body arrives line by line.
std::string DecodeInPieces(const char* charset, std::string_view bytes, std::size_t step) {
    Collect sink;
    auto decoder = mime::MakeCharsetDecoder(charset, sink);
    for (std::size_t i = 0; i < bytes.size(); i += step) decoder->Write(bytes.substr(i, step));
    decoder->Close();
    EXPECT_TRUE(sink.closed);
    return sink.text;
}

#ifndef _WIN32
// Bytes as printf(1) takes them.
std::string Escaped(std::string_view bytes) {
    std::string s;
    char octal[8];
    for (char c : bytes) {
        std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
        s += octal;
    }
    return s;
}
#endif

// Every decoder carries a character cut between two pieces over to the next one.
TEST(CharsetDecoder, SameTextHoweverThePiecesFall) {
    const struct {
        const char* charset;
        std::string bytes;
        std::string sjis;
    } cases[] = {
        {"ISO-2022-JP",
         "\x1B\x24\x42\x46\x7C\x4B\x5C\x1B\x28\x49\x36\x45\x1B\x24\x42\x2D\x21\x1B\x28\x42",
         "日本ｶﾅ①"},
        {"Shift_JIS", "\x95\x5C\x83\x5C\x87\x40\xB1", "表ソ①ｱ"},
        {"EUC-JP", "\xC6\xFC\xCB\xDC\x8E\xB6\x8E\xC5", "日本ｶﾅ"},
        {"UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80\xEF\xBD\xB1", "日本〓ｱ"},
        {"", "ascii \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "ascii 日本語"},
        {"", "\x95\x5C\x83\x5C", "表ソ"},
        {"x-no-such-charset", "\xC6\xFC\xCB\xDC", "日本"},
        {"iso-8859-1", "caf\xE9 \xA3", "caf〓 ￡"},
    };
    for (const auto& c : cases) {
        for (std::size_t step : {c.bytes.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
            EXPECT_EQ(DecodeInPieces(c.charset, c.bytes, step), c.sjis)
                << c.charset << " in pieces of " << step;
        }
    }
}

TEST(CharsetDecoder, TextCutOffAtTheEndEndsInTheSubstitute) {
    EXPECT_EQ(DecodeInPieces("UTF-8", "a\xE6\x97", 1), "a〓");
    EXPECT_EQ(DecodeInPieces("EUC-JP", "a\xC6", 1), "a〓");
    EXPECT_EQ(DecodeInPieces("Shift_JIS", "a\x95", 1), "a〓");
    EXPECT_EQ(DecodeInPieces("ISO-2022-JP", "a\x1B\x24\x42\x46", 1), "a〓");
}

// A text without a usable label is read in the charset its bytes show.
TEST(CharsetDecoder, GuessesFromTheBytes) {
    const struct {
        const char* what;
        const char* charset;
        std::string bytes;
        std::string sjis;
    } cases[] = {
        {"EUC-JP lead byte alone at the end", "", "\xC6\xFC\xC6", "ﾆ〓"},
        {"UTF-8", "us-ascii", "\xE6\x97\xA5", "日"},
        {"ISO-2022-JP by its escapes", "", "\x1B$B$3\x1B(B", "こ"},
        {"ISO-2022-JP by SO and SI", "", "\x0E\x31\x0F", "ｱ"},
        // A label that cannot be right: ISO-2022-JP has no such bytes.
        {"labelled ISO-2022-JP, in Shift-JIS", "ISO-2022-JP", "\x95\x5C\x8E\xA6", "表示"},
        {"labelled ISO-2022-JP, in UTF-8", "iso-2022-jp", "\xE8\xA1\xA8", "表"},
        {"labelled ISO-2022-JP, 8-bit katakana beside escapes", "ISO-2022-JP", "\xB1\x1B$B$3\x1B(B",
         "ｱこ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeInPieces(c.charset, c.bytes, c.bytes.size()), c.sjis) << c.what;
    }
}

// Short unlabelled texts whose bytes fit more than one charset (Shift-JIS half-width katakana
// and EUC-JP kanji use the same bytes; a two-byte UTF-8 character is an EUC-JP pair too), read
// as nkf reads them: EUC-JP whenever every pair is a defined character.
TEST(CharsetDecoder, ShortUnlabelledTextsAsNkfReadsThem) {
    const struct {
        std::string bytes;
        std::string sjis;
    } cases[] = {
        {"\xB0\xC2\xC1\xB4\xB3\xCE\xC7\xA7", "安全確認"},
        {"\xB0\xCC\xC3\xD6", "位置"},
        {"\xCE\xBB", "了"},
        {"\xA5\xC6\xA5\xB9\xA5\xC8", "テスト"},
        {"\xC6\xFC\xCB\xDC\xB8\xEC", "日本語"},
        {"\xC3\xBD\xC4", "ﾃｽﾄ"},  // odd length: not EUC-JP
        {"\xB1\xD8\xB6\xDE\xC4\xB3\xBA\xDE\xBB\xDE\xB2\xCF\xBD", "ｱﾘｶﾞﾄｳｺﾞｻﾞｲﾏｽ"},
        {"\xC1\xAA\xAF\xB8", "ﾁｪｯｸ"},  // EUC-JP would hold an undefined pair
        {"\xE6\x97\xA5\xE6\x9C\xAC", "日本"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeInPieces("", c.bytes, c.bytes.size()), c.sjis) << c.sjis;
#ifndef _WIN32
        std::string nkf;
        const std::string command = "printf '" + Escaped(c.bytes) + "' | nkf -s -x";
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
                nkf.append(buffer, n);
            }
            EXPECT_EQ(pclose(pipe), 0) << "nkf (scripts/install-deps)";
        }
        EXPECT_EQ(nkf, c.sjis) << "nkf's reading";
#endif
    }
}

// An undefined EUC-JP code is one substitute for its two (or three) bytes, and the
// user-defined rows show as the substitute too: in other EUC-JP forms they hold real
// characters (鷗 below).
TEST(CharsetDecoder, UndefinedEucJpCodeIsOneSubstitute) {
    const struct {
        std::string bytes;
        std::string sjis;
    } cases[] = {
        {"\xA9\xA1\xCA\xE4", "〓補"},
        {"\xAE\xA1\xBB\xB3", "〓山"},
        {"\xBF\xB9\xFE\xE5\xB3\xB0\xA4\xCE\xCB\xDC", "森〓外の本"},
        {"\x8F\xA2\xAF\xBB\xB3", "〓山"},  // a JIS X 0212 character Shift-JIS lacks
        {"\x8F\xF3\xF3", "ⅰ"},             // an IBM character kept
        {"\xC6"
         "a",
         "〓a"},
    };
    for (const auto& c : cases) {
        for (std::size_t step : {c.bytes.size(), std::size_t{1}}) {
            EXPECT_EQ(DecodeInPieces("EUC-JP", c.bytes, step), c.sjis) << c.sjis << " by " << step;
        }
    }
}

// ISO-2022-JP-2 and its relatives switch to sets Shift-JIS has no place for: each character
// of such a set is one substitute, never its bytes read as ASCII.
TEST(CharsetDecoder, ForeignSetsOfIso2022JpAreOneSubstituteEach) {
    const struct {
        std::string bytes;
        std::string sjis;
    } cases[] = {
        {"\x1B$(A\x30\x21\x30\x22\x1B(Bx", "〓〓x"},  // GB2312
        {"\x1B$A\x30\x21\x1B(Bx", "〓x"},
        {"\x1B$(C\x30\x21\x1B(Bx", "〓x"},                // KS C 5601
        {"\x1B$(D\x30\x21\x1B$B\x24\x22\x1B(B", "〓あ"},  // JIS X 0212
        {"a\x1B.A\x1BNib\x1B(B", "a〓b"},                 // Latin-1 by single shift
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeInPieces("ISO-2022-JP-2", c.bytes, c.bytes.size()), c.sjis) << c.sjis;
    }
}

// Every label gives the same text in both builds (on Linux through iconv, on Windows through
// the program's tables and the system's code pages).
TEST(CharsetDecoder, LabelsReadAlikeEverywhere) {
    const struct {
        const char* label;
        std::string bytes;
        std::string sjis;
    } cases[] = {
        {"gb18030",
         "\xD6\xD0\xCE\xC4 \xA1\xEA"
         "100",
         "中文 ￡100"},
        {"GB18030",
         "a\x81\x30\x81\x30"
         "b",
         "a〓b"},  // a four-byte character (U+0080)
        {"gb2312", "\xD6\xD0", "中"},
        {"Big5", "\xA4\xA4\xA4\xE5", "中文"},
        {"EUC-KR", "\xF9\xDB\xCF\xD0 \xC7\xD1", "韓國 〓"},
        {"ISO_8859-1:1987",
         "\xA3"
         "1 caf\xE9",
         "￡1 caf〓"},
        {"IBM819", "\xA3", "￡"},
        {"csISOLatin1", "\xA3", "￡"},
        {"latin1", "\x93q\x94", "“q”"},  // Latin-1 as mailers write it: code page 1252
        {"windows-1251", "\xCF\xF0\xE8", "При"},
        {"KOI8-R", "\xF0\xD2\xC9", "При"},
        {"ISO-8859-7", "\xE1\xE2", "αβ"},
        {"Shift_JIS-2004", "\x95\x5C\x8E\xA6\xF0\x40", "表示〓"},
        {"EUC-JIS-2004", "\xBF\xB9\xFE\xE5\xB3\xB0\x8F\xA1\xA1", "森〓外〓"},
        {"ISO-2022-JP-2004", "\x1B$(Q$3\x1B(B", "こ"},
        {"\"Shift_JIS\"", "\x95\x5C", "表"},
        {"x-unknown", "\xC6\xFC\xCB\xDC", "日本"},  // guessed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mime::ToSjis(c.label, c.bytes), c.sjis) << c.label;
    }
}

TEST(CharsetDecoder, ShiftJisUndefinedPairGivesBackItsAsciiByte) {
    EXPECT_EQ(DecodeInPieces("Shift_JIS", "holder\x85talk", 100), "holder〓talk");
    EXPECT_EQ(DecodeInPieces("Shift_JIS", "holder\x85talk", 1), "holder〓talk");
    // A defined pair whose second byte is ASCII is one character.
    EXPECT_EQ(DecodeInPieces("Shift_JIS", "\x83\x5C", 1), "ソ");
    // An undefined pair with an 8-bit second byte is one substitute.
    EXPECT_EQ(DecodeInPieces("Shift_JIS", "\x85\x9Fx", 1), "〓x");
}

TEST(CharsetDecoder, KoreanAsWindowsMailersLabelIt) {
    EXPECT_EQ(DecodeInPieces("ks_c_5601-1987", "\xF9\xDB\xCF\xD0", 1), "韓國");
}

}  // namespace
