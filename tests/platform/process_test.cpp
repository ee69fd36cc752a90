#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "test_files.h"

#ifdef _WIN32
#include "platform/executable_path.h"
#else
#include <sys/wait.h>
#endif

namespace {

#ifdef _WIN32

// The program started gets each argument back whole, as the C runtime splits a command line:
// blanks, quotes, backslashes before a quote or at the end, an empty argument, Japanese text.
TEST(StartDetached, PassesEachArgumentWhole) {
    TempDirectory dir;
    const std::string done = dir.Path("done");
    const std::string program =
        PathInDirectory(DirectoryOf(ExecutablePath()), "write_arguments.exe");
    ASSERT_TRUE(
        StartDetached(program, {done, "a b", "say \"hi\"", "C:\\dir\\", "x\\\\\"y", "", "ソ表"}));
    for (int i = 0; i < 1000 && !std::filesystem::exists(done); ++i) usleep(20000);
    EXPECT_EQ(ReadFileBytes(done),
              "a b\nsay \"hi\"\nC:\\dir\\\nx\\\\\"y\n\n\xE3\x82\xBD\xE8\xA1\xA8\n");  // UTF-8
}

TEST(StartDetached, MissingProgramIsReported) {
    EXPECT_FALSE(StartDetached("C:\\nonexistent\\mirunero-logview.exe", {"x"}));
}

#else

TEST(StartDetached, RunsTheProgramWithoutWaitingAndLeavesNoChild) {
    TempDirectory dir;
    const std::string done = dir.Path("done");
    // The program outlives the call: it is still sleeping when StartDetached returns.
    ASSERT_TRUE(StartDetached(
        "/bin/sh", {"-c", "sleep 1; printf '%s' \"$1\" > \"$2.new\" && mv \"$2.new\" \"$2\"", "sh",
                    "a b\xE3\x81\x82", done}));
    EXPECT_FALSE(std::filesystem::exists(done));

    // Not our child, so it can never stay behind as a zombie of ours.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // <chrono> cannot be used here: it holds a character that code page 932 lacks.
    for (int i = 0; i < 1000 && !std::filesystem::exists(done); ++i) usleep(20000);
    EXPECT_EQ(ReadFileBytes(done), "a b\xE3\x81\x82");  // one argument, bytes unchanged
}

TEST(StartDetached, MissingProgramIsReported) {
    EXPECT_FALSE(StartDetached("/nonexistent/mirunero-logview", {"x"}));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

#endif

}  // namespace
