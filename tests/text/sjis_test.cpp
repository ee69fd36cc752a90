#include "text/sjis.h"

#include <gtest/gtest.h>

#include "text/converter.h"

namespace {

// ソ is 0x83 0x5C and the ideographic space is 0x81 0x40: their second bytes have the
// values of '\\' and '@' and must never be found as such.
TEST(SjisFind, SecondByteNeverMatches) {
    EXPECT_EQ(sjis::Find("ソ", '\\'), sjis::npos);
    EXPECT_EQ(sjis::Find("ソ\\x", '\\'), 2u);
    EXPECT_EQ(sjis::Find("\x81\x40", '@'), sjis::npos);
    EXPECT_EQ(sjis::Find("表@", '@'), 2u);
    EXPECT_EQ(sjis::Find("a@b@c", '@', 2), 3u);
    EXPECT_EQ(sjis::FindLast("/dir/ソ/exe", '/'), 7u);
    EXPECT_EQ(sjis::FindLast("ソソ", '\\'), sjis::npos);
}

TEST(SjisFind, SubstringStartsAtCharacterBoundary) {
    // 0x83 0x63 is ツ: its second byte is 'c', so "cc" must not match across it.
    EXPECT_EQ(sjis::Find("\x83\x63"
                         "c",
                         "cc"),
              sjis::npos);
    EXPECT_EQ(sjis::Find(" bcc", "cc"), 2u);
    EXPECT_TRUE(sjis::Contains("C:ソ:\\", ":\\"));
}

TEST(SjisToLower, AsciiAndDoubleByteCapitals) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"ABC xyz@EXAMPLE.JP", "abc xyz@example.jp"},
        {"ＡＢＣＺ", "ａｂｃｚ"},
        {"ΑΩ", "αω"},
        {"АЁНОЯ", "аёноя"},
        {"ソＡ\\A", "ソａ\\a"},  // 0x5C after a lead byte is not touched
        {"ｱｲｳ漢字", "ｱｲｳ漢字"},
    };
    for (const Case& c : cases) EXPECT_EQ(sjis::ToLower(c.in), c.out) << c.out;
}

TEST(SjisCutToBytes, NeverSplitsACharacter) {
    EXPECT_EQ(sjis::CutToBytes("あいう", 5), "あい");
    EXPECT_EQ(sjis::CutToBytes("あいう", 6), "あいう");
    EXPECT_EQ(sjis::CutToBytes("aあ", 2), "a");
    EXPECT_EQ(sjis::CutToBytes("abc", 0), "");
}

TEST(SjisConvert, RoundTripAndSubstitutes) {
    const std::string text = "ミルネロ ｱｲｳ ①～";
    EXPECT_EQ(sjis::FromUtf8(sjis::ToUtf8(text)), text);
    EXPECT_EQ(sjis::ToUtf8("abc"), "abc");

    const std::string emoji =
        "a\xF0\x9F\x98\x80"
        "b";  // U+1F600 in UTF-8
    EXPECT_FALSE(sjis::FitsSjis(emoji));
    EXPECT_TRUE(sjis::FitsSjis(sjis::ToUtf8("ミルネロ")));
    EXPECT_EQ(sjis::FromUtf8(emoji), std::string("a") + std::string(sjis::kSubstituteSjis) + "b");
    // A lead byte with nothing after it is shown, not dropped.
    EXPECT_EQ(sjis::ToUtf8("a\x81"), "a" + std::string(sjis::kSubstituteUtf8));
    // Invalid UTF-8 in the middle is one substitute, and the text goes on.
    EXPECT_EQ(sjis::FromUtf8("x\xC3(y"), "x" + std::string(sjis::kSubstituteSjis) + "(y");
}

// From UTF-16 (the system's wide texts on Windows), a character Shift-JIS lacks is one
// substitute whatever its size, and the text after it stays in step.
TEST(SjisConvert, FromUtf16EachMissingCharacterIsOneSubstitute) {
    const std::string utf16(
        "a\0\xE9\0"            // é
        "b\0\x3D\xD8\x00\xDE"  // U+1F600 as a surrogate pair
        "c\0\x3D\xD8"          // a high surrogate alone
        "d\0\xC6\x30",         // テ
        18);
    std::string out;
    EXPECT_FALSE(text::Converter("CP932", "UTF-16LE").Substituting(utf16, out));
    const std::string sub(sjis::kSubstituteSjis);
    EXPECT_EQ(out, "a" + sub + "b" + sub + "c" + sub + "dテ");
}

}  // namespace
