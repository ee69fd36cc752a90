/*
 * Tests that texts from the C library and the system are turned into Shift-JIS. It covers Japanese
 * errno messages under UTF-8 and EUC-JP locales, characters Shift-JIS lacks, English texts of the
 * C locale, and Windows error texts.
 */
#include "platform/system_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "japanese_locale.h"
#endif

namespace {

#ifndef _WIN32

// The C library's Japanese texts, in each charset a Japanese locale may use, arrive as
// Shift-JIS.
class JapaneseLocale : public testing::TestWithParam<const char*> {
protected:
    // Builds both Japanese locales once for the whole suite and points LOCPATH at them so
    // setlocale finds them. LANGUAGE is unset so it cannot pick another message language.
    static void SetUpTestSuite() {
        folder_ = new TempDirectory;
        for (const char* charset : {"UTF-8", "EUC-JP"})
            ASSERT_TRUE(MakeJapaneseLocale(folder_->Path(), charset)) << charset;
        setenv("LOCPATH", folder_->Path().c_str(), 1);
        unsetenv("LANGUAGE");
    }
    static void TearDownTestSuite() {
        unsetenv("LOCPATH");
        delete folder_;
    }
    void SetUp() override {
        const std::string name = std::string("ja_JP.") + GetParam();
        ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr) << name;
    }
    // Restores the C locale so that later tests, which expect English texts, are not affected.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    static TempDirectory* folder_;
};

TempDirectory* JapaneseLocale::folder_ = nullptr;

TEST_P(JapaneseLocale, ErrnoTextsAreShiftJis) {
    EXPECT_EQ(ErrorNumberText(ECONNREFUSED), "接続を拒否されました");
    EXPECT_EQ(ErrorNumberText(ENOENT), "そのようなファイルやディレクトリはありません");
}

INSTANTIATE_TEST_SUITE_P(Charsets, JapaneseLocale, testing::Values("UTF-8", "EUC-JP"));

TEST(SystemText, CharacterShiftJisLacksIsSubstituted) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    // Under a UTF-8 locale an emoji has no Shift-JIS form, so it comes out as the substitute mark
    // between a and b.
    EXPECT_EQ(SystemText("a\xF0\x9F\x98\x80"
                         "b"),
              "a〓b");  // an emoji
    std::setlocale(LC_ALL, "C");
}

#endif

TEST(SystemText, EnglishTextsOfTheCLocaleStayAsTheyAre) {
    EXPECT_EQ(SystemText("Connection refused"), "Connection refused");
    EXPECT_EQ(ErrorNumberText(ENOENT), "No such file or directory");
}

#ifdef _WIN32
TEST(SystemText, WindowsTextHasNoLineBreak) {
    const std::string text = WindowsErrorText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(text.back(), ' ');
}
#endif

}  // namespace
