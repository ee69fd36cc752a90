#include "tools/logview/log_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "test_files.h"
#include "text/sjis.h"

namespace {

struct Case {
    const char* name;
    std::string sjis;
    std::string utf8;
};

TEST(DecodeLog, LineEndsAndShiftJis) {
    const Case cases[] = {
        {"text-mode record end", "a\r\r\nb\r\r\n", "a\nb\n"},
        {"CR LF", "a\r\nb", "a\nb"},
        {"LF alone", "a\nb", "a\nb"},
        {"CR alone", "a\rb", "a\nb"},
        {"CRs at the very end", "a\r\r", "a\n"},
        {"empty lines kept", "a\r\r\n\r\r\nb", "a\n\nb"},
        // 表 ends in 0x5C and ソ in 0x5C too: trail bytes that look like ASCII stay in place.
        {"double-byte characters", "\x95\x5C\x83\x5C\r\n", "\xE8\xA1\xA8\xE3\x82\xBD\n"},
        {"half-width katakana", "\xB6\xC0\r\n", "\xEF\xBD\xB6\xEF\xBE\x80\n"},
        {"broken byte becomes the substitute", "a\x81", "a\xE3\x80\x93"},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logview::DecodeLog(c.sjis), c.utf8) << c.name;
    }
}

}  // namespace

namespace {

// A log in a file of its own, read back in pieces.
class LogReaderTest : public testing::Test {
protected:
    std::string Write(const std::string& bytes) {
        std::ofstream(path_, std::ios::binary) << bytes;
        return path_;
    }
    TempDirectory folder_;
    std::string path_ = folder_.Path() + "/popmail.log";
};

TEST_F(LogReaderTest, PiecesFromTheEndStartAtLinesAndAddUpToTheWholeLog) {
    std::string log;
    for (int i = 0; i < 200; ++i) log += "record " + std::to_string(i) + " 受信\r\r\n";
    const std::string& bytes = log;  // literals here are Shift-JIS
    for (const std::uint64_t piece : {1u, 7u, 64u, 100000u}) {
        logview::LogReader reader(Write(bytes));
        ASSERT_EQ(reader.Error(), 0);
        std::string shown;
        const std::string tail = reader.ReadEarlier(piece);
        EXPECT_TRUE(tail.ends_with(sjis::ToUtf8("record 199 受信\n"))) << piece;
        shown = tail;
        while (!reader.AtStart()) {
            const std::string earlier = reader.ReadEarlier(piece);
            ASSERT_FALSE(earlier.empty());
            EXPECT_EQ(earlier.substr(0, 7), "record ") << piece;
            shown = earlier + shown;
        }
        EXPECT_EQ(shown, logview::DecodeLog(bytes)) << piece;
    }
}

TEST_F(LogReaderTest, ALineLongerThanThePieceIsReadWholeAndAMissingLogSaysSo) {
    const std::string line(5000, 'x');
    logview::LogReader reader(Write("first\r\n" + line + "\r\nlast"));
    EXPECT_EQ(reader.ReadEarlier(10), "last");
    EXPECT_EQ(reader.ReadEarlier(10), line + "\n");
    EXPECT_EQ(reader.BytesBefore(), 7u);
    EXPECT_EQ(reader.ReadEarlier(10), "first\n");
    EXPECT_TRUE(reader.AtStart());

    logview::LogReader empty(Write(""));
    EXPECT_EQ(empty.ReadEarlier(10), "");
    EXPECT_TRUE(empty.AtStart());

    logview::LogReader missing(folder_.Path() + "/none.log");
    EXPECT_EQ(missing.Error(), ENOENT);
}

// What is appended shows line by line; a log that became shorter (cleared) is read anew.
TEST_F(LogReaderTest, FollowsWholeLinesAppendedAndNoticesAShorterFile) {
    logview::LogReader reader(Write("old\r\r\n"));
    EXPECT_EQ(reader.ReadEarlier(100), "old\n");
    EXPECT_EQ(reader.ReadAppended(), "");
    std::ofstream(path_, std::ios::binary | std::ios::app) << "new\r\r\nhal";
    EXPECT_EQ(reader.ReadAppended(), "new\n");
    std::ofstream(path_, std::ios::binary | std::ios::app) << "f\r\r\n";
    EXPECT_EQ(reader.ReadAppended(), "half\n");
    Write("x\r\n");
    EXPECT_EQ(reader.ReadAppended(), std::nullopt);
}

// The part not read yet is looked through piece by piece, each piece starting at a line: the
// match nearest to what is read, or the earliest one; the place returned reads up to it.
TEST_F(LogReaderTest, FindsTheNearestOrEarliestPieceWithAMatch) {
    std::string log;
    for (int i = 0; i < 100; ++i)
        log += (i == 10 || i == 60 ? "match " : "line ") + std::to_string(i) + "\r\n";
    auto matches = [](const std::string& piece) {
        return piece.find("match") != std::string::npos;
    };
    using Which = logview::LogReader::Which;
    for (const auto& [which, wanted] :
         {std::pair{Which::kNearest, "match 60\n"}, std::pair{Which::kEarliest, "match 10\n"}}) {
        logview::LogReader reader(Write(log));
        reader.ReadEarlier(100);
        const auto at = reader.FindEarlier(matches, which, 64);
        ASSERT_TRUE(at);
        const std::string read = reader.ReadEarlier(reader.BytesBefore() - *at);
        EXPECT_NE(read.find(wanted), std::string::npos) << read;
        EXPECT_EQ(reader.BytesBefore(), *at);
    }
    logview::LogReader reader(Write(log));
    reader.ReadEarlier(100);
    EXPECT_EQ(reader.FindEarlier([](const std::string&) { return false; }, Which::kNearest, 64),
              std::nullopt);
}

}  // namespace
