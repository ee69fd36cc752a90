#include "platform/executable_path.h"

#include <gtest/gtest.h>

namespace {

// The directory of an executable and the path of a file beside it. Paths are filesystem
// bytes: "あ" in UTF-8 is E3 81 82, whose last byte looks like a Shift-JIS lead byte, and
// "ソ" in Shift-JIS is 83 5C; neither may hide the '/' after it.
TEST(ExecutablePath, DirectoryAndFileBesideIt) {
    struct Case {
        const char* executable;
        const char* directory;
        const char* settings;
    } cases[] = {
        {"/opt/mirunero/mirunero", "/opt/mirunero", "/opt/mirunero/setup.ini"},
        {"/home/u/\xE3\x81\x82/mirunero", "/home/u/\xE3\x81\x82", "/home/u/\xE3\x81\x82/setup.ini"},
        {"/home/u/\x83\x5C/mirunero", "/home/u/\x83\x5C", "/home/u/\x83\x5C/setup.ini"},
        {"/mirunero", "", "/setup.ini"},  // in the root: still one separator
        {"mirunero", "", "/setup.ini"},
    };
    for (const Case& c : cases) {
        const std::string directory = DirectoryOf(c.executable);
        EXPECT_EQ(directory, c.directory) << c.executable;
        EXPECT_EQ(PathInDirectory(directory, "setup.ini"), c.settings) << c.executable;
    }
}

}  // namespace
