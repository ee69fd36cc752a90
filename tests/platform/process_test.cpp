#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>
#include <cerrno>
#include <filesystem>

#include "test_files.h"

namespace {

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

}  // namespace
