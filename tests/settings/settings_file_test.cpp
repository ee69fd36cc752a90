/*
 * Tests for the settings file helpers. They cover finding the program's directory, building paths
 * that fit a fixed buffer, and writing and reading INI settings beside the program with CR LF line
 * ends. They also cover cutting values to a capacity without splitting a two-byte character,
 * reading several keys at once, directories with multibyte names, removing stale save temporaries,
 * file permissions when a password is stored, and integer formatting. The fixture gives each test
 * its own settings file name and removes that file before and after the test.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/executable_path.h"
#include "test_files.h"

namespace {

TEST(ModuleDirectory, IsWhereTheRunningProgramLies) {
    char directory[kPathCapacity];
    ModuleDirectory(directory);
    EXPECT_EQ(std::string(directory) + kPathSeparator + "settings_test",
              ModuleFilePath("settings_test"));
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::exists(ModuleFilePath("settings_test.exe")));
#else
    // On Linux, /proc/self/exe names the running binary, so this holds only when the test program
    // is named settings_test.
    EXPECT_TRUE(std::filesystem::equivalent(ModuleFilePath("settings_test"), "/proc/self/exe"));
#endif
}

TEST(ModuleFilePath, NeverHandsOutAPathLongerThanItsBuffer) {
    char directory[kPathCapacity];
    ModuleDirectory(directory);
    // Room is the capacity minus the terminator, the directory and the separator. If kPathCapacity
    // were 260 with a 20-byte directory, room is 238 and the path is 20+1+238 = 259 bytes.
    const std::size_t room = kPathCapacity - 1 - std::strlen(directory) - 1;
    EXPECT_EQ(ModuleFilePath(std::string(room, 'x')).size(), kPathCapacity - 1);
    // One byte too many yields an empty string, not a truncated path.
    EXPECT_EQ(ModuleFilePath(std::string(room + 1, 'x')), "");
}

// Each test has its own settings file beside the test program, as tests may run at once.
class SettingsBesideProgram : public ::testing::Test {
protected:
    void SetUp() override {
        name = std::string("settings_test-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
        // Removing in SetUp as well clears a file left by an aborted earlier run.
        std::filesystem::remove(ModuleFilePath(name));
    }
    void TearDown() override { std::filesystem::remove(ModuleFilePath(name)); }

    std::string Read(const char* key, std::size_t capacity = 520, const char* def = "") {
        // One extra byte, preset to '#', is a sentinel that shows whether ReadSetting wrote beyond
        // capacity; the result is taken up to the first NUL.
        std::vector<char> out(capacity + 1, '#');
        ReadSetting(name.c_str(), "setup", key, def, out.data(), capacity);
        EXPECT_EQ(out[capacity], '#') << "wrote past the buffer";
        return out.data();
    }

    std::string name;
};

TEST_F(SettingsBesideProgram, FirstWriteCreatesTheFileBesideTheProgram) {
    EXPECT_EQ(Read("server"), "");
    EXPECT_EQ(Read("server", 260, "default"), "default");
    WriteSetting(name.c_str(), "setup", "server", "smtp.example.jp");
    EXPECT_EQ(Read("server"), "smtp.example.jp");
    EXPECT_EQ(ReadFileBytes(ModuleFilePath(name)), "[setup]\r\nserver=smtp.example.jp\r\n");

    // A full path names the same file.
    char out[kPathCapacity];
    ReadSetting(ModuleFilePath(name).c_str(), "setup", "server", "", out, sizeof out);
    EXPECT_STREQ(out, "smtp.example.jp");
}

TEST_F(SettingsBesideProgram, EmptyValueStaysAsKeyAndEquals) {
    WriteSetting(name.c_str(), "setup", "server", "smtp");
    WriteSetting(name.c_str(), "setup", "server", "");
    EXPECT_EQ(ReadFileBytes(ModuleFilePath(name)), "[setup]\r\nserver=\r\n");
    // A key that is present with an empty value reads as empty, not as the default.
    EXPECT_EQ(Read("server", 260, "default"), "");
}

TEST_F(SettingsBesideProgram, LongValueIsCutToCapacity) {
    const std::string ascii(300, 'a');
    WriteSetting(name.c_str(), "setup", "to", ascii.c_str());
    // Capacity counts the terminator: 260 gives 259 characters, and 1 leaves room only for the
    // NUL.
    EXPECT_EQ(Read("to", 260), ascii.substr(0, 259));
    EXPECT_EQ(Read("to", 520), ascii);
    EXPECT_EQ(Read("to", 1), "");

    // Never half a character: 150 times "ソ" (0x83 0x5C) gives 129 whole ones in 259 bytes.
    std::string katakana;
    for (int i = 0; i < 150; ++i) katakana += "ソ";
    WriteSetting(name.c_str(), "setup", "to", katakana.c_str());
    EXPECT_EQ(Read("to", 260), katakana.substr(0, 258));
    EXPECT_EQ(Read("to", 520), katakana);
    // The default is cut the same way: capacity 4 leaves 3 bytes, which hold one two-byte
    // character but not the half of a second.
    EXPECT_EQ(Read("missing", 4, "ソソ"), "ソ");
}

TEST_F(SettingsBesideProgram, SeveralKeysReadAsOneByOne) {
    // The server value holds an embedded NUL, kept in the file by using sizeof minus one rather
    // than strlen.
    const char text[] = "[setup]\r\nto=ソソソ\r\nserver=ab\0cd\r\nfrom=\r\n";
    WriteFileBytes(ModuleFilePath(name), std::string(text, sizeof text - 1));
    const std::vector<std::string> keys = {"to", "server", "from", "missing"};
    // Capacities 1, 4 and 260 give an empty value, a value cut short and a whole value, each
    // compared with a single-key read.
    for (const std::size_t capacity : {1, 4, 260}) {
        const std::vector<std::string> values = ReadSettings(name.c_str(), "setup", keys, capacity);
        ASSERT_EQ(values.size(), keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(values[i], Read(keys[i].c_str(), capacity)) << keys[i] << " " << capacity;
    }
}

TEST(Settings, FullPathInADirectoryWithMultibyteName) {
    TempDirectory dir;
#ifdef _WIN32
    // Paths are Shift-JIS here, whatever the machine's code page: "ソ" is 83 5C, whose second
    // byte is the separator's.
    const std::string folder = dir.Path("\x83\x5C");
    // The directory is created under its wide name, so a successful write through the narrow
    // Shift-JIS path shows the two name the same folder, as checked below.
    const std::filesystem::path wideFolder = std::filesystem::path(dir.Path()) / L"\u30BD";
    std::filesystem::create_directory(wideFolder);
    const std::string path = PathInDirectory(folder, "setup.ini");
#else
    // "あ" in UTF-8 and "ソ" in Shift-JIS: paths are bytes and pass unchanged.
    const std::string folder = dir.Path("\xE3\x81\x82\x83\x5C");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/setup.ini";
#endif
    WriteSetting(path.c_str(), "setup", "pop3", "pop.example.jp");
    char out[kPathCapacity];
    ReadSetting(path.c_str(), "setup", "pop3", "", out, sizeof out);
    EXPECT_STREQ(out, "pop.example.jp");
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::exists(wideFolder / "setup.ini"));
#endif
}

// A save interrupted by a crash leaves its temporary beside setup.ini; the next start
// removes it and nothing else.
TEST(RemoveStaleSettingsTemporaries, RemovesOnlyTheTemporaries) {
    // Only the name with a dot and a suffix after setup.ini counts as a temporary; the one with a
    // hyphen must survive.
    const std::string stale = ModuleFilePath(".setup.ini.aB3xYz");
    const std::string other = ModuleFilePath(".setup.ini-not-ours");
    WriteFileBytes(stale, "[setup]\r\npass=half");
    WriteFileBytes(other, "keep");
    RemoveStaleSettingsTemporaries();
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(other));
    std::filesystem::remove(other);
}

#ifndef _WIN32
TEST(KeepPasswordPrivate, OnlyAFileHoldingAPasswordIsMadePrivate) {
    TempDirectory dir;
    const struct {
        const char* text;
        std::filesystem::perms after;
    } cases[] = {
        {"[setup]\r\npop3=pop.example.jp\r\npass=secret\r\n", std::filesystem::perms(0600)},
        {"[setup]\r\nsmtppass=secret\r\n", std::filesystem::perms(0600)},
        {"[setup]\r\npass=\r\nsmtppass=\r\n", std::filesystem::perms(0644)},
        {"[other]\r\npass=secret\r\n", std::filesystem::perms(0644)},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path() + "/setup.ini";
        WriteFileBytes(path, c.text);
        // Each case resets the mode to 0644 first, so a 0600 left by the previous case cannot
        // carry over.
        std::filesystem::permissions(path, std::filesystem::perms(0644));
        KeepPasswordPrivate(path);
        EXPECT_EQ(std::filesystem::status(path).permissions(), c.after) << c.text;
        EXPECT_EQ(ReadFileBytes(path), c.text);
    }
}
#endif

TEST(IntToText, PlainDecimal) {
    struct Case {
        int n;
        const char* text;
    } cases[] = {
        {0, "0"}, {99, "99"}, {-5, "-5"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}};
    for (const Case& c : cases) EXPECT_EQ(IntToText(c.n), c.text);
}

}  // namespace
