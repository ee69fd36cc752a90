#include "platform/executable_path.h"

#include <gtest/gtest.h>

namespace {

// The directory of an executable, its name, and the path of a file beside it.
TEST(ExecutablePath, DirectoryNameAndFileBesideIt) {
    struct Case {
        const char* executable;
        const char* directory;
        const char* name;
        const char* settings;
    } cases[] = {
#ifdef _WIN32
        // Paths are Shift-JIS: "ソ" is 83 5C, whose second byte is the separator's.
        {"C:\\Program Files\\mirunero\\mirunero.exe", "C:\\Program Files\\mirunero", "mirunero.exe",
         "C:\\Program Files\\mirunero\\setup.ini"},
        {"C:\\\x83\x5C\\mirunero.exe", "C:\\\x83\x5C", "mirunero.exe", "C:\\\x83\x5C\\setup.ini"},
        {"C:\\\x83\x5C", "C:", "\x83\x5C", "C:\\setup.ini"},
        {"D:/mixed\\dir/mirunero.exe", "D:/mixed\\dir", "mirunero.exe", "D:/mixed\\dir\\setup.ini"},
        {"mirunero.exe", "", "mirunero.exe", "\\setup.ini"},
#else
        // Paths are filesystem bytes: "あ" in UTF-8 is E3 81 82, whose last byte looks like a
        // Shift-JIS lead byte, and "ソ" in Shift-JIS is 83 5C; neither may hide the '/' after it.
        {"/opt/mirunero/mirunero", "/opt/mirunero", "mirunero", "/opt/mirunero/setup.ini"},
        {"/home/u/\xE3\x81\x82/mirunero", "/home/u/\xE3\x81\x82", "mirunero",
         "/home/u/\xE3\x81\x82/setup.ini"},
        {"/home/u/\x83\x5C/mirunero", "/home/u/\x83\x5C", "mirunero", "/home/u/\x83\x5C/setup.ini"},
        {"/mirunero", "", "mirunero", "/setup.ini"},  // in the root: still one separator
        {"mirunero", "", "mirunero", "/setup.ini"},
#endif
    };
    for (const Case& c : cases) {
        const std::string directory = DirectoryOf(c.executable);
        EXPECT_EQ(directory, c.directory) << c.executable;
        EXPECT_EQ(FileNameOf(c.executable), c.name) << c.executable;
        EXPECT_EQ(PathInDirectory(directory, "setup.ini"), c.settings) << c.executable;
    }
}

TEST(ExecutablePath, FullPaths) {
    struct Case {
        const char* path;
        bool full;
    } cases[] = {
#ifdef _WIN32
        {"C:\\mirunero\\setup.ini", true},
        {"c:/setup.ini", true},
        {"\\\\server\\share\\a", true},
        {"setup.ini", false},
        {"C:setup.ini", false},
        {"\\setup.ini", false},
#else
        {"/opt/setup.ini", true},
        {"setup.ini", false},
        {"./setup.ini", false},
#endif
    };
    for (const Case& c : cases) EXPECT_EQ(IsFullPath(c.path), c.full) << c.path;
}

TEST(ExecutablePath, IsTheRunningTestProgram) {
    const std::string path = ExecutablePath();
    EXPECT_TRUE(IsFullPath(path)) << path;
    EXPECT_EQ(FileNameOf(path).substr(0, 13), "platform_test") << path;
}

}  // namespace
