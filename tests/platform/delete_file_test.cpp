#include "platform/delete_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_files.h"

namespace {

TEST(DeleteFile, FileIsGoneAfterwards) {
    TempDirectory dir;
    const std::string message = dir.Path("message.eml");
    WriteFileBytes(message, "x");
    EXPECT_TRUE(DeleteFile(message));
    EXPECT_FALSE(std::filesystem::exists(message));
    EXPECT_TRUE(DeleteFile(message));      // already gone is no failure
    EXPECT_FALSE(DeleteFile(dir.Path()));  // a directory is not a file
    EXPECT_TRUE(std::filesystem::exists(dir.Path()));
}

}  // namespace
