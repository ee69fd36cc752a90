#include "transport/charset.h"

#include <gtest/gtest.h>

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
        {"Shift-JIS half-width katakana", "", "\xC3\xBD\xC4", "ﾃｽﾄ"},
        {"a longer run of it", "", "\xB1\xD8\xB6\xDE\xC4\xB3\xBA\xDE\xBB\xDE\xB2\xCF\xBD",
         "ｱﾘｶﾞﾄｳｺﾞｻﾞｲﾏｽ"},
        {"katakana of even length", "", "\xB6\xC0\xB6\xC5", "ｶﾀｶﾅ"},
        {"EUC-JP katakana", "", "\xA5\xC6\xA5\xB9\xA5\xC8", "テスト"},
        {"EUC-JP kanji", "", "\xC6\xFC\xCB\xDC\xB8\xEC", "日本語"},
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
