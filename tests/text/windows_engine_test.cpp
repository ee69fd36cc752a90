// The Windows build reads mail in charsets beyond its own tables through the system's code
// pages; strict and substituting conversion keep their meaning there.
#include <gtest/gtest.h>

#include <string>

#include "text/converter.h"
#include "text/sjis.h"

namespace {

const std::string kSubstituteUtf8(sjis::kSubstituteUtf8);
const std::string kSubstituteSjis(sjis::kSubstituteSjis);

TEST(CodePages, MailCharsetsConvert) {
    const struct {
        const char* to;
        const char* from;
        std::string in;
        std::string out;
    } cases[] = {
        {"UTF-8", "CP949", "\xC7\xD1\xB1\xB9", "\xED\x95\x9C\xEA\xB5\xAD"},  // 한국
        {"UTF-8", "CP1252", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"UTF-8", "koi8-r", "\xC1", "\xD0\xB0"},
        {"UTF-8", "iso-8859-2", "\xA1", "\xC4\x84"},
        {"UTF-8", "big5", "\xA4\xA4", "\xE4\xB8\xAD"},
        {"UTF-8", "gb2312", "\xD6\xD0", "\xE4\xB8\xAD"},
        {"CP932", "windows-1251", "\xC0\xE0", "Аа"},
    };
    for (const auto& c : cases) {
        text::Converter converter(c.to, c.from);
        ASSERT_TRUE(converter.Ok()) << c.from;
        std::string out;
        EXPECT_TRUE(converter.Strict(c.in, out)) << c.from;
        EXPECT_EQ(out, c.out) << c.from;
    }
}

TEST(CodePages, InvalidOrMissingCharacterFailsStrictAndIsSubstituted) {
    const struct {
        const char* to;
        const char* from;
        std::string in;
        std::string substituted;
    } cases[] = {
        // A lead byte with a trail that cannot follow: the lead alone is replaced.
        {"UTF-8", "CP949", "a\xC7 b", "a" + kSubstituteUtf8 + " b"},
        {"UTF-8", "windows-1253", "x\xAAy", "x" + kSubstituteUtf8 + "y"},  // undefined byte
        {"CP932", "CP1252", "caf\xE9", "caf" + kSubstituteSjis},           // no Shift-JIS form
    };
    for (const auto& c : cases) {
        text::Converter converter(c.to, c.from);
        std::string out;
        EXPECT_FALSE(converter.Strict(c.in, out)) << c.from;
        EXPECT_FALSE(converter.Substituting(c.in, out)) << c.from;
        EXPECT_EQ(out, c.substituted) << c.from;
    }
}

TEST(CodePages, DoubleByteCharacterCutBetweenPiecesWaits) {
    text::Converter converter("UTF-8", "CP949");
    std::string out;
    EXPECT_TRUE(converter.Write("a\xC7", out));
    EXPECT_EQ(out, "a");
    EXPECT_TRUE(converter.Write("\xD1", out));
    EXPECT_TRUE(converter.Write("\xB1", out));
    EXPECT_FALSE(converter.Finish(out));
    EXPECT_EQ(out, "a\xED\x95\x9C" + kSubstituteUtf8);
}

TEST(CodePages, UnknownCharsetOrTargetIsNotOk) {
    EXPECT_FALSE(text::Converter("UTF-8", "x-no-such-charset").Ok());
    // Mail is only read in these charsets; the program writes its own.
    EXPECT_FALSE(text::Converter("CP949", "UTF-8").Ok());
}

}  // namespace
