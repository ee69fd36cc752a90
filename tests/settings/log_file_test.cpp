#include "settings/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/file_error.h"
#include "settings/settings_file.h"
#include "test_files.h"

namespace {

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST(FormatTimestamp, JapaneseUnitsWithTwoDigitFields) {
    struct Case {
        std::time_t when;
        const char* text;
    } cases[] = {
        {LocalTime(2002, 10, 5, 14, 3, 9), "2002年10月05日14時03分09秒"},
        {LocalTime(2002, 3, 9, 0, 0, 0), "2002年03月09日00時00分00秒"},
        {LocalTime(2002, 12, 31, 23, 59, 59), "2002年12月31日23時59分59秒"},
    };
    for (const Case& c : cases) {
        char out[100];
        EXPECT_EQ(FormatTimestamp(out, c.when), out);
        EXPECT_STREQ(out, c.text);
    }
    char out[29];
    FormatTimestamp(out, LocalTime(2002, 10, 5, 14, 3, 9));
    EXPECT_EQ(std::string(out),
              "2002\x94\x4e"
              "10\x8c\x8e"
              "05\x93\xfa"
              "14\x8e\x9e"
              "03\x95\xaa"
              "09\x95\x62");
}

class LogFile : public ::testing::Test {
protected:
    TempDirectory dir;
    std::string path = dir.Path("sendmail.log");
};

TEST_F(LogFile, RecordIsAppendedWithCrLfLineEnds) {
    WriteFileBytes(path, "old record without line end");
    RecordStream log(path);
    log << "[ to    ] a@b.jp\n          c@d.jp";
    log.EndLine();
    // An ended line is in the file at once.
    EXPECT_EQ(ReadFileBytes(path),
              "old record without line end[ to    ] a@b.jp\r\n          c@d.jp\r\n");
    log << "body line\r\nソ\\\x81\x40";
    log.EndLine();
    EXPECT_TRUE(log.Close());
    EXPECT_EQ(ReadFileBytes(path),
              "old record without line end[ to    ] a@b.jp\r\n          c@d.jp\r\n"
              "body line\r\r\nソ\\\x81\x40\r\n");
}

// File modes, a full device and file size limits are Linux's.
#ifndef _WIN32
TEST_F(LogFile, NewLogIsCreatedPrivate) {
    RecordStream log(path);
    log << "x";
    EXPECT_TRUE(log.Close());
    EXPECT_EQ(ReadFileBytes(path), "x");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
}
#endif

TEST_F(LogFile, LostRecordIsReportedByClose) {
    RecordStream unopened(dir.Path("missing/sendmail.log"));
    unopened << "x";
    unopened.EndLine();
    EXPECT_FALSE(unopened.Close());

#ifndef _WIN32
    RecordStream full("/dev/full");  // opens, but no byte can be written
    full << "x";
    full.EndLine();
    EXPECT_FALSE(full.Close());
#endif
}

#ifndef _WIN32
// A record that does not fit (here a file size limit stands for a full disk) is cut away
// again: the log stays a sequence of whole records, and the next one follows the last whole
// one. A large record goes out in blocks as it comes.
TEST_F(LogFile, RecordThatCannotBeWrittenWholeIsCutAway) {
    WriteFileBytes(path, "whole record\r\n");
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{200000, 200000};
        setrlimit(RLIMIT_FSIZE, &limit);
        RecordStream log(path);
        for (int i = 0; i < 5000; ++i) log << std::string(99, 'x') << "\n";
        _exit(log.Close() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed record was reported as written";
    EXPECT_EQ(ReadFileBytes(path), "whole record\r\n");
}
#endif

// A record a crash cut short is cut off, so the next one does not glue onto it; whole logs,
// and text that is no log of records, stay as they are.
TEST_F(LogFile, TornRecordIsCutOffAtTheNextStart) {
    const std::string sep = std::string(kLogRecordSeparator) + "\r\n";
    const std::string one = sep + "one\r\n" + sep;
    const std::string two = sep + "two\r\n\r\n" + sep;
    const struct {
        std::string before, after;
    } cases[] = {
        {"", ""},
        {one + two, one + two},
        {one + two + sep + "thr", one + two},
        {one + two + sep + "three\r", one + two},
        {one + sep, one},                              // cut just after the opening separator
        {sep + "thr", ""},                             // the only record torn
        {one + sep + std::string(3 << 20, 'x'), one},  // a torn record larger than a block
        {"notes by hand\r\n", "notes by hand\r\n"},
        {"notes\r\n" + sep + "x", "notes\r\n" + sep + "x"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(path, c.before);
        EXPECT_TRUE(CutTornRecord(path));
        EXPECT_EQ(ReadFileBytes(path), c.after) << c.before.substr(0, 200);
    }
    EXPECT_TRUE(CutTornRecord(dir.Path() + "/none.log"));
}

TEST_F(LogFile, ClearEmptiesOrCreatesTheLog) {
    WriteFileBytes(path, "records");
    ClearLogFile(path.c_str());
    EXPECT_EQ(ReadFileBytes(path), "");

    const std::string missing = dir.Path("popmail.log");
    ClearLogFile(missing.c_str());
    EXPECT_TRUE(std::filesystem::exists(missing));
    EXPECT_EQ(std::filesystem::file_size(missing), 0u);
}

TEST_F(LogFile, ClearThatCannotCreateThrowsFileErrorNamingTheFile) {
    const std::string unreachable = dir.Path("missing/popmail.log");
    try {
        ClearLogFile(unreachable.c_str());
        FAIL() << "no file error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path, unreachable);
    }
}

#ifndef _WIN32
// ShowLogFile starts the viewer beside the program; here a stand-in script records the
// argument it was given. (On Windows the log opens in Notepad.)
TEST(ShowLogFile, StartsTheViewerWithTheFullPathWithoutWaiting) {
    TempDirectory dir;
    const std::string viewer = ModuleFilePath("mirunero-logview");
    const std::string argumentFile = dir.Path("argument");
    // The script takes the file to record into from the environment, which it inherits.
    WriteFileBytes(viewer,
                   "#!/bin/sh\nprintf '%s' \"$1\" > \"$ARGUMENT_FILE.new\" && "
                   "mv \"$ARGUMENT_FILE.new\" \"$ARGUMENT_FILE\"\n");
    std::filesystem::permissions(viewer, std::filesystem::perms(0700));
    setenv("ARGUMENT_FILE", argumentFile.c_str(), 1);

    ShowLogFile("sendmail.log");  // the log does not exist yet
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    for (int i = 0; i < 1000 && !std::filesystem::exists(argumentFile); ++i) usleep(20000);
    EXPECT_EQ(ReadFileBytes(argumentFile), ModuleFilePath("sendmail.log"));
    std::filesystem::remove(viewer);
}
#endif

}  // namespace
