/*
 * Tests reading and rewriting a setup.ini profile, first as text through FindProfileValue and
 * ReplaceProfileValue, then as a file through the Read and Write functions in a fresh temporary
 * folder. Section and key names match without regard to ASCII case, and only the first matching
 * section and key count. Shift-JIS second bytes must never be taken for ']', '\\' or '@'. A
 * rewrite must change only the line of its key and keep the file's line breaks, and outside
 * Windows it leaves the file with mode 0600.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "test_files.h"

namespace {

// A setup.ini as a user might write it by hand: CR LF, comments, blanks around '=', names
// in other cases, and Shift-JIS whose second bytes have the values of ']', '\\' and '@'.
const char* const kHandWritten =
    "; settings of the old version\r\n"
    "stray=before any section\r\n"
    "[Setup]\r\n"
    "  Server =  smtp.example.jp  \r\n"
    "from=\r\n"
    "not a key line\r\n"
    "server=second one is ignored\r\n"
    "\r\n"
    "[address]\r\n"
    "0=ソ表\x81\x40<a@b.jp>\r\n"
    "\x83\x41=katakana a\r\n"
    "[\x83\x5D]\r\n"  // ミ: its second byte is ']'
    "key=in a Shift-JIS section\r\n"
    "[setup]\r\n"
    "server=a second section of the same name is ignored\r\n";

TEST(FindProfileValue, ReadsAHandWrittenFile) {
    struct Case {
        const char *section, *key;
        std::optional<std::string> value;
    } cases[] = {
        {"setup", "server", "smtp.example.jp"},
        {"SETUP", "SERVER", "smtp.example.jp"},
        {"setup", "from", ""},
        {"setup", "to", std::nullopt},
        {"setup", "stray", std::nullopt},
        {"setup", "not a key line", std::nullopt},
        {"address", "0", "ソ表\x81\x40<a@b.jp>"},
        {"address", "\x83\x41", "katakana a"},
        {"address", "\x83\x61", std::nullopt},  // ャ is not a lower-case ア
        {"\x83\x5D", "key", "in a Shift-JIS section"},
        {"pop", "server", std::nullopt},
    };
    // Lines before any section, lines without '=', and a second key or section of the same name
    // all read as absent; blanks around the name and the value are dropped.
    for (const Case& c : cases) {
        EXPECT_EQ(FindProfileValue(kHandWritten, c.section, c.key), c.value)
            << c.section << "/" << c.key;
    }
    EXPECT_EQ(FindProfileValue("[s]\nk=v", "s", "k"), "v");  // LF, no final line end
    EXPECT_EQ(FindProfileValue("", "s", "k"), std::nullopt);
}

// A replaced key is written back as name=value without blanks, in the case given. A new key goes
// after the section's last non-blank line, so after a trailing comment and before a blank line,
// and a new section goes at the end. Trace: "[a]\r\nx=1" has no final break, so one CR LF is added
// before k=v, and CR LF is used because the text already uses it.
TEST(ReplaceProfileValue, ChangesOnlyTheOneLine) {
    struct Case {
        const char *before, *section, *key, *value, *after;
    } cases[] = {
        {"", "setup", "server", "smtp", "[setup]\r\nserver=smtp\r\n"},
        {"; c\r\n[Setup]\r\n  Server = old \r\nz=1\r\n", "setup", "server", "new",
         "; c\r\n[Setup]\r\nserver=new\r\nz=1\r\n"},
        {"[a]\nx=1\n", "a", "y", "2", "[a]\nx=1\ny=2\n"},
        {"[a]\r\nx=1\r\n; end of a\r\n\r\n[b]\r\ny=2\r\n", "a", "k", "v",
         "[a]\r\nx=1\r\n; end of a\r\nk=v\r\n\r\n[b]\r\ny=2\r\n"},
        {"[a]\r\n[b]\r\n", "a", "k", "v", "[a]\r\nk=v\r\n[b]\r\n"},
        {"[a]\nx=1", "b", "k", "v", "[a]\nx=1\n[b]\nk=v\n"},
        {"[a]\r\nx=1", "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n"},
        {"[setup]\r\nserver=smtp\r\n", "setup", "server", "", "[setup]\r\nserver=\r\n"},
        {"[address]\r\n0=x\r\n", "address", "0", " ソ\\ ", "[address]\r\n0= ソ\\ \r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceProfileValue(c.before, c.section, c.key, c.value), c.after) << c.after;
    }
}

// ReplaceProfileValue returns nullopt for each of these. Each section, key or value either holds a
// line break or would read back as something else, such as a key holding '=' or starting with a
// blank, or a line taken for a section or a comment.
TEST(ReplaceProfileValue, RefusesWhatWouldNotReadBack) {
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"s", "k", "two\r\nlines"}, {"s", "k", "cr\r"}, {"s", "a=b", "v"},
        {"s", "[k", "v"},           {"s", ";k", "v"},   {"s", "", "v"},
        {"s", " k", "v"},           {"s]", "k", "v"},   {"", "k", "v"},
        {"s\nt", "k", "v"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceProfileValue("[s]\r\nk=old\r\n", c.section, c.key, c.value), std::nullopt)
            << c.section << "/" << c.key << "/" << c.value;
    }
}

// Every test gets its own empty folder, and path names a setup.ini that does not exist yet.
class ProfileFile : public ::testing::Test {
protected:
    TempDirectory dir;
    std::string path = dir.Path("setup.ini");
};

TEST_F(ProfileFile, NewFileIsPrivateAndUsesCrLf) {
    EXPECT_EQ(ReadProfileValue(path, "setup", "pass"), std::nullopt);
    ASSERT_TRUE(WriteProfileValue(path, "setup", "pass", "secret"));
    ASSERT_TRUE(WriteProfileValue(path, "address", "0", "ソ表<a@b.jp>"));
    EXPECT_EQ(ReadFileBytes(path), "[setup]\r\npass=secret\r\n[address]\r\n0=ソ表<a@b.jp>\r\n");
#ifndef _WIN32  // Windows keeps a file private through its folder's rights, not a mode
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
#endif
    EXPECT_EQ(ReadProfileValue(path, "address", "0"), "ソ表<a@b.jp>");
}

TEST_F(ProfileFile, ReadsSeveralKeysAsOneByOne) {
    const std::vector<std::string> keys = {"server", "to", "SERVER", "from", "stray"};
    // Without a file the result still has one empty entry per key, in the order of the keys.
    EXPECT_EQ(ReadProfileValues(path, "setup", keys),
              std::vector<std::optional<std::string>>(keys.size()));  // no file
    WriteFileBytes(path, kHandWritten);
    const std::vector<std::optional<std::string>> values = ReadProfileValues(path, "setup", keys);
    ASSERT_EQ(values.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(values[i], ReadProfileValue(path, "setup", keys[i])) << keys[i];
}

// The file holds a password: a copy made readable by others becomes private at the next save.
TEST_F(ProfileFile, ReplaceMakesTheFilePrivateAndLeavesNoTemporaryFile) {
    WriteFileBytes(path, kHandWritten);
#ifndef _WIN32
    chmod(path.c_str(), 0644);
#endif
    ASSERT_TRUE(WriteProfileValue(path, "setup", "from", "me@phone.jp"));
    EXPECT_EQ(ReadProfileValue(path, "setup", "from"), "me@phone.jp");
    EXPECT_EQ(ReadProfileValue(path, "address", "0"), "ソ表\x81\x40<a@b.jp>");
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
#endif
    // The folder holding only setup.ini shows that the rewrite left no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

#ifndef _WIN32  // symbolic links need rights on Windows that a user seldom has
TEST_F(ProfileFile, WritesThroughASymbolicLink) {
    const std::string real = dir.Path("real.ini");
    WriteFileBytes(real, "[setup]\nto=old\n");
    std::filesystem::create_symlink(real, path);
    ASSERT_TRUE(WriteProfileValue(path, "setup", "to", "new"));
    // The link itself stays a link, and the new text lands in the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadFileBytes(real), "[setup]\nto=new\n");
}
#endif

TEST_F(ProfileFile, FailedWriteIsReportedAndChangesNothing) {
    EXPECT_FALSE(WriteProfileValue(dir.Path("missing/setup.ini"), "setup", "to", "x"));
    WriteFileBytes(path, "[setup]\r\nto=old\r\n");
    // A value that cannot be stored makes the write fail and leaves the old bytes in place.
    EXPECT_FALSE(WriteProfileValue(path, "setup", "to", "two\nlines"));
    EXPECT_EQ(ReadFileBytes(path), "[setup]\r\nto=old\r\n");
}

TEST_F(ProfileFile, SeveralKeysAtOnceSkipOnlyWhatCannotBeStored) {
    WriteFileBytes(path, "[address]\n1=old\n");
    // The pair with a bad key makes the result false, yet the other three pairs are stored. Key 1
    // is replaced in place with an empty value, and keys 0 and 2 follow in the order given.
    EXPECT_FALSE(WriteProfileValues(
        path, "address", {{"0", "a@b.jp"}, {"bad=key", "x"}, {"1", ""}, {"2", "c@d.jp"}}));
    EXPECT_EQ(ReadFileBytes(path), "[address]\n1=\n0=a@b.jp\n2=c@d.jp\n");
    EXPECT_TRUE(WriteProfileValues(path, "address", {{"1", ""}}));
}

}  // namespace
