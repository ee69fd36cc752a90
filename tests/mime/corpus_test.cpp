// Mail written by others: the email test data of Python and the test messages of a Perl MIME
// parser, both as Debian installs them (copied into the build).
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decoded_lines.h"

namespace {

using ::testing::ElementsAreArray;

const std::string kPython = MIME_CORPUS "/python";
const std::string kPerl = MIME_CORPUS "/perl";

std::vector<std::string> Corpus() {
    std::vector<std::string> paths;
    for (const std::string& folder : {kPython, kPerl}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if ((folder == kPython && name.starts_with("msg_")) || folder == kPerl) {
                paths.push_back(entry.path().string());
            }
        }
    }
    return paths;
}

// Some text, and not more than twice the bytes of the message.
bool DecodesWithinBounds(const std::string& path) {
    const Lines lines = DecodeFile(path);
    std::size_t bytes = 0;
    for (const std::string& line : lines) bytes += line.size();
    return !lines.empty() && bytes <= 2 * std::filesystem::file_size(path);
}

// On Linux each message in a process of its own, which a hang ends after 10 seconds and
// which may use 512 MiB at most (not under AddressSanitizer, which reserves far more address
// space); on Windows the test's own time-out ends a hang.
TEST(OutsideCorpus, EveryMessageDecodesWithinBounds) {
    const std::vector<std::string> paths = Corpus();
    ASSERT_GT(paths.size(), 70u) << "packages libpython3.11-testsuite, libmime-explode-perl";
    for (const std::string& path : paths) {
#ifdef _WIN32
        EXPECT_TRUE(DecodesWithinBounds(path)) << path;
#else
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(10);
#ifndef __SANITIZE_ADDRESS__
            const rlimit memory{512u << 20, 512u << 20};
            setrlimit(RLIMIT_AS, &memory);
#endif
            _exit(DecodesWithinBounds(path) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << path;
#endif
    }
}

struct Chosen {
    std::string path;
    Lines lines;
};

TEST(OutsideCorpus, ChosenMessagesGiveExactlyTheirText) {
    const Chosen cases[] = {
        // A multipart whose boundary never comes: its text is shown.
        {kPython + "/msg_17.txt",
         {"Date: Fri, 20 Apr 2001 19:35:02 -0400", "From: Barry <barry@digicool.com>",
          "To: Dingus Lovers <cravindogs@cravindogs.com>", "Subject: Here is your dingus fish", "",
          "Hi there,", "", "This is the dingus fish.", "",
          "[Non-text (image/gif) part of message omitted, filename dingusfish.gif]"}},
        // The boundary in RFC 2231 form.
        {kPython + "/msg_33.txt",
         {"Date: Wed, 27 Sep 2000 11:11:09 -0500", "From: Anne Person <aperson@example.com>",
          "To: Barney Dude <bdude@example.com>", "Subject: Re: Limiting Perl CPU Utilization...",
          "", "part 1", "part 2"}},
        // A forwarded mail inside a forwarded mail.
        {kPerl + "/re-fwd.msg",
         {"Date: Tue, 6 Jun 2000 03:20:11 UT", "From: user2", "To: user0",
          "Subject: Re: Fwd: hello world", "", "Date: Tue, 6 Jun 2000 03:20:11 UT", "From: user1",
          "To: user2", "Subject: Fwd: hello world", "", "Date: Tue, 6 Jun 2000 03:20:11 UT",
          "From: user0", "To: user1", "Subject: hello world", "", "This is the original message.",
          "Let's see if we can embed it!"}},
        // The parts of a digest are mails.
        {kPerl + "/multi-digest.msg",
         {"From: Nathaniel Borenstein <nsb@bellcore.com>", "To: Ned Freed <ned@innosoft.com>",
          "Subject: Sample digest message", "", "From: noone@nowhere.org",
          "Subject: embedded message 1", "", "This is implicitly-typed ASCII text.",
          "It does NOT end with a linebreak.", "From: noone@nowhere.org",
          "Subject: embedded message 2", "", "This is explicitly typed plain ASCII text.",
          "It DOES end with a linebreak."}},
    };
    for (const Chosen& c : cases)
        EXPECT_THAT(DecodeFile(c.path), ElementsAreArray(c.lines)) << c.path;
}

}  // namespace
