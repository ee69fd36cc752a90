// The receive run's own logic, without a window, with the fake mail library.
#include "receive/receive_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_mail.h"
#include "platform/executable_path.h"
#include "program_files.h"
#include "settings/settings_file.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// This line is written before and after each mail's lines in the log.
const std::string kSeparator = std::string(47, '=') + "\r\n";

// Reads one key from the "setup" section of the setup file, with an empty default.
std::string Setting(const char* key) {
    char value[kPathCapacity];
    ReadSetting(ProgramFiles::SetupIni().c_str(), "setup", key, "", value, sizeof value);
    return value;
}

// True when text is a sequence of whole records: each opens and closes with the separator.
bool WholeRecords(const std::string& text) {
    // inside is true between a record's opening separator and its closing one.
    bool inside = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        // Text that does not end in CRLF, such as a record cut off mid-line, fails.
        if (end == std::string::npos) return false;
        // Each separator line flips inside, and any other line must sit inside a record. For
        // example, separator, "one", separator gives true, while separator, "one" ends inside and
        // gives false.
        if (text.compare(at, end + 2 - at, kSeparator) == 0)
            inside = !inside;
        else if (!inside)
            return false;
        at = end + 2;
    }
    // Empty text counts as whole records.
    return !inside;
}

class ReceiveRun : public testing::Test {
protected:
    ReceiveRun() { fake::Reset(); }

    // The field order matches the request built below, and designated initializers in the tests
    // must follow it.
    struct Input {
        std::string server = "127.0.0.1:1110";
        std::string user = "alice";
        std::string password = "secret";
        bool apop = false;
        bool deleteOnServer = false;
        bool newOnly = false;
    };
    // Every run shares the fixture's progress, so a test can take its reports or cancel through
    // it.
    ReceiveOutcome Receive(const Input& in) {
        return RunReceive({in.server, in.user, in.password, in.apop, in.deleteOnServer, in.newOnly},
                          progress);
    }
    ReceiveOutcome Receive() { return Receive(Input{}); }

    fake::MailLibrary& library = fake::Library();
    RunProgress progress;
    ProgramFiles files;
};

TEST_F(ReceiveRun, ThreeMailsAreLoggedInOrderAndTheirFilesRemoved) {
    library.mails = {{{"From: a", "", "本文１"}}, {{"二通目"}}, {{"三", "通目"}}};
    std::vector<std::string> reported;
    // Before each retrieval the hook takes the pending progress report, or "" if there is none, to
    // see which status was showing.
    library.beforeRetrieve = [&](int) { reported.push_back(progress.TakeReport().value_or("")); };
    // The earlier log text is kept, and the new records follow it directly.
    WriteFileBytes(ProgramFiles::Log(), "earlier");
    const ReceiveOutcome outcome = Receive({.password = "secret"});

    EXPECT_EQ(outcome.status, "3通のﾒｰﾙを受信しました");
    EXPECT_EQ(outcome.received, 3);
    EXPECT_THAT(reported, ElementsAre("ｻｰﾊﾞｰに接続中です", "1通目を受信中です", "2通目を受信中です",
                                      "3通目を受信中です"));
    EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()),
              "earlier" + kSeparator + "From: a\r\n\r\n本文１\r\n" + kSeparator + kSeparator +
                  "二通目\r\n" + kSeparator + kSeparator + "三\r\n通目\r\n" + kSeparator);
    // The first call asks for the mail's UIDL, which this server does not offer.
    ASSERT_EQ(library.pop3Calls.size(), 5u);
    EXPECT_EQ(library.pop3Calls[0].command, "UIDL 1");
    // The four SAVE calls follow the UIDL call. The fourth asks for a mail past the last one and
    // ends the loop.
    for (std::size_t i = 0; i < 4; ++i) {
        const fake::Pop3Call& call = library.pop3Calls[i + 1];
        EXPECT_EQ(call.command, "SAVE " + std::to_string(i + 1));
        EXPECT_EQ(call.server, "127.0.0.1:1110");
        EXPECT_EQ(call.user, "alice");
        EXPECT_EQ(call.password, "secret");
        EXPECT_EQ(call.directory, ProgramFiles::Directory());
    }
    // Only the three retrieved mails are decoded, each from its own saved file.
    ASSERT_EQ(library.mimeCalls.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(library.mimeCalls[i].command, "get");
        EXPECT_EQ(library.mimeCalls[i].file, library.savedFiles[i]);
    }
    // The saved files of logged mails are removed.
    EXPECT_TRUE(ProgramFiles::SavedMailFiles().empty());
    // Both arrays are released once, after the last retrieval; the first one's QUIT commits.
    EXPECT_THAT(library.calls,
                ElementsAre("BPOP3", "BPOP3", "BMIME", "BPOP3", "BMIME", "BPOP3", "BMIME", "BPOP3",
                            "BFreeArray retrieval", "BFreeArray decode"));
}

TEST_F(ReceiveRun, DeleteAndApopChangeTheCommandAndPasswordButNotTheStoredOne) {
    library.mails = {{{"one"}}, {{"two"}}};
    Receive({.password = "pw", .apop = true, .deleteOnServer = true});
    // In delete mode the run ends with a QUIT whose answer it waits for.
    ASSERT_EQ(library.pop3Calls.size(), 5u);
    // The calls are UIDL 1, SAVD 1, SAVD 2, SAVD 3 past the end, then QUIT.
    EXPECT_EQ(library.pop3Calls[1].command, "SAVD 1");
    EXPECT_EQ(library.pop3Calls[3].command, "SAVD 3");
    EXPECT_EQ(library.pop3Calls[4].command, "QUIT");
    // APOP sends the password as "a pw", while the stored one stays "pw".
    EXPECT_EQ(library.pop3Calls[1].password, "a pw");
    EXPECT_EQ(Setting("pass"), "pw");
    // The check boxes are stored as "1" or "0".
    EXPECT_EQ(Setting("delmail"), "1");
    EXPECT_EQ(Setting("apop"), "1");
    EXPECT_EQ(Setting("newonly"), "0");
}

// With UIDL, the run after one that broke off logs no mail again: it deletes (delete mode)
// or passes over (keep mode) what the broken run logged. Then keep mode is as before: every
// run logs every mail, unless only new mail is asked for.
TEST_F(ReceiveRun, RunAfterABrokenOneLogsEachMailOnce) {
    // Each mail's full log record, used to check that each mail appears exactly once.
    const std::string one = kSeparator + "one\r\n" + kSeparator;
    const std::string two = kSeparator + "two\r\n" + kSeparator;
    for (bool deleteOnServer : {false, true}) {
        SCOPED_TRACE(deleteOnServer ? "delete" : "keep");
        // Each mode starts with its own ProgramFiles object and a reset fake.
        ProgramFiles clean;
        fake::Reset();
        library.mails = {{{"one"}}};
        library.uids = {"u1"};
        // The first run logs mail u1 and then breaks off with a lost connection. Its status tells
        // whether the server mail was left undeleted.
        library.failure = "Connection lost (UIDL: connection closed by the server)";
        EXPECT_EQ(Receive({.deleteOnServer = deleteOnServer}).status,
                  deleteOnServer
                      ? "1通のﾒｰﾙを受信しました(接続が切れたため、ｻｰﾊﾞｰのﾒｰﾙは削除していません)"
                      : "1通のﾒｰﾙを受信しました(接続が切れたため中断しました)");

        fake::Reset();
        library.mails = {{{"one"}}, {{"two"}}};
        library.uids = {"u1", "u2"};
        // Of the two mails only u2 is new to the log, so the count is one.
        EXPECT_EQ(Receive({.deleteOnServer = deleteOnServer}).status, "1通のﾒｰﾙを受信しました");
        std::vector<std::string> commands;
        for (const fake::Pop3Call& call : library.pop3Calls) commands.push_back(call.command);
        // In delete mode u1 gets DELE without being saved again, and the run ends with QUIT. In
        // keep mode u1 is passed over with no command beyond its UIDL.
        if (deleteOnServer)
            EXPECT_THAT(commands,
                        ElementsAre("UIDL 1", "DELE 1", "UIDL 2", "SAVD 2", "UIDL 3", "QUIT"));
        else
            EXPECT_THAT(commands, ElementsAre("UIDL 1", "UIDL 2", "SAVE 2", "UIDL 3"));
        // Mail one appears once, even though two runs saw it.
        EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), one + two);
    }
    // After that, keep mode logs both mails again, while only-new mode finds no new mail because
    // both ids are already known.
    for (bool newOnly : {false, true}) {
        fake::Reset();
        library.mails = {{{"one"}}, {{"two"}}};
        library.uids = {"u1", "u2"};
        EXPECT_EQ(Receive({.newOnly = newOnly}).status,
                  newOnly ? "着信ﾒｰﾙはありません" : "2通のﾒｰﾙを受信しました");
    }
}

// Only new mail: each mail once across runs by its UIDL; an id the server no longer lists
// is forgotten.
TEST_F(ReceiveRun, OnlyNewMailLogsEachMailOnceAcrossRuns) {
    library.mails = {{{"one"}}, {{"two"}}};
    library.uids = {"u1", "u2"};
    // The first run knows neither id, so it logs both mails and stores the choice.
    EXPECT_EQ(Receive({.newOnly = true}).status, "2通のﾒｰﾙを受信しました");
    EXPECT_EQ(Setting("newonly"), "1");
    fake::Reset();
    library.mails = {{{"two"}}, {{"three"}}};
    library.uids = {"u2", "u3"};
    // u2 is already known, so only u3 is logged.
    EXPECT_EQ(Receive({.newOnly = true}).status, "1通のﾒｰﾙを受信しました");
    EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), kSeparator + "one\r\n" + kSeparator + kSeparator +
                                                      "two\r\n" + kSeparator + kSeparator +
                                                      "three\r\n" + kSeparator);
    // u1 is no longer listed by the server, so it is dropped from the id file.
    EXPECT_THAT(ReadFileBytes(ModuleFilePath("popmail.uidl")), testing::Not(HasSubstr("u1")));
}

TEST_F(ReceiveRun, SettingsAreStoredBeforeAnyContactAsTyped) {
    library.beforeRetrieve = [](int) {
        EXPECT_THAT(ReadFileBytes(ProgramFiles::SetupIni()), HasSubstr("pop3= pop.example.jp"));
        EXPECT_EQ(Setting("user"), "ユーザ");
        EXPECT_EQ(Setting("pass"), "");
    };
    Receive({.server = " pop.example.jp", .user = "ユーザ", .password = "", .apop = true});
    // APOP with an empty password gives "a ".
    EXPECT_EQ(library.pop3Calls.at(0).password, "a ");
}

TEST_F(ReceiveRun, FirstFailureIsExplainedByTheFirstMatchingPhrase) {
    const struct {
        std::string reason, status;
    } cases[] = {
        {"-ERR 1 does not exist.", "着信ﾒｰﾙはありません"},
        {"Cant connect Server (connection refused)", "ｻｰﾊﾞｰに接続できませんでした"},
        {"Invalid NAME field (USER: no such user)", "ﾕｰｻﾞIDが不正です"},
        {"Invalid PASSWORD field (PASS)", "ﾊﾟｽﾜｰﾄﾞが不正です"},
        {"Password supplied for APOP refused", "認証に失敗しました"},
        {"Invalid PASSWORD field after Cant connect Server", "ｻｰﾊﾞｰに接続できませんでした"},
        {"Connection lost (RETR 1: connection closed by the server)", "ｻｰﾊﾞｰとの接続が切れました"},
        {"Transfer stopped (1: more than 104857600 bytes)", "ﾒｰﾙが大きすぎるためｻｰﾊﾞｰに残しました"},
        {"Mailbox not readable (STAT)", "ｻｰﾊﾞｰのﾒｰﾙﾎﾞｯｸｽを読めませんでした"},
        {"Login not sent: the server offers no TLS", "暗号化できないためﾊﾟｽﾜｰﾄﾞを送りませんでした"},
        {"Something new", "Something new"},
        {"", ""},
    };
    for (const auto& c : cases) {
        fake::Reset();
        library.failure = c.reason;
        WriteFileBytes(ProgramFiles::Log(), "kept");
        // A failure on the first retrieval leaves the log holding only its earlier text, and both
        // arrays are released after the single call.
        EXPECT_EQ(Receive().status, c.status) << c.reason;
        EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), "kept");
        EXPECT_THAT(library.calls,
                    ElementsAre("BPOP3", "BFreeArray retrieval", "BFreeArray other"));
    }
}

TEST_F(ReceiveRun, LaterFailureShowsTheCountAndThatTheRunBrokeOff) {
    library.mails = {{{"one"}}};
    library.failure = "Connection lost (RETR 2: connection closed by the server)";
    // A failure after one mail is logged gives the count plus a suffix saying why the run broke
    // off. A lost connection has its own suffix.
    EXPECT_EQ(Receive().status, "1通のﾒｰﾙを受信しました(接続が切れたため中断しました)");
    fake::Reset();
    library.mails = {{{"one"}}};
    library.failure = "Message not retrieved (RETR 2: -ERR gone)";
    // Any other error gets the general suffix.
    EXPECT_EQ(Receive().status, "1通のﾒｰﾙを受信しました(ｴﾗｰのため中断しました)");
}

// A mail the decoder cannot read (or runs out of memory on) is not lost when the server
// deletes it: its record holds its header lines and names the file that keeps it, under a
// name of its own, and the run goes on.
TEST_F(ReceiveRun, UndecodableMailGetsARecordNamingItsKeptFile) {
    // A raw mail whose encoded header word cannot be read. Its body, "not shown", must not reach
    // the log.
    const std::string raw = "From: a@b.jp\r\nSubject: =?bad?=\r\n\r\nnot shown\r\n";
    // Two undecodable mail shapes from the fake are tried, each in keep mode and in delete mode.
    for (const fake::Mail& undecodable :
         {fake::Mail{{}, 0, false, raw}, fake::Mail{{"x"}, std::nullopt, true, raw}})
        for (bool deleteOnServer : {false, true}) {
            fake::Reset();
            // The log is removed so that each round's log holds only that round's records.
            std::filesystem::remove(ProgramFiles::Log());
            library.mails = {{{"one"}}, undecodable, {{"three"}}};
            EXPECT_EQ(Receive({.deleteOnServer = deleteOnServer}).status, "3通のﾒｰﾙを受信しました");
            // The kept file's name comes from the mail's number, which is 2 here.
            const std::string kept = PathInDirectory(ProgramFiles::Directory(), "undecoded-2.eml");
            EXPECT_THAT(ProgramFiles::SavedMailFiles(), ElementsAre(kept));
            // The record holds the raw header lines and the blank line, then a note naming the
            // kept file, all between separators like any other record.
            EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()),
                      kSeparator + "one\r\n" + kSeparator + kSeparator +
                          "From: a@b.jp\r\nSubject: =?bad?=\r\n\r\n"
                          "(このﾒｰﾙは読めなかったため、元のﾌｧｲﾙを残しました: " +
                          kept + ")\r\n" + kSeparator + kSeparator + "three\r\n" + kSeparator);
            // The retrieval array is released second to last, so the run ended normally rather
            // than being abandoned.
            EXPECT_EQ(library.calls.at(library.calls.size() - 2), "BFreeArray retrieval");
            // The kept file is removed so the next round's check of saved files starts empty.
            std::filesystem::remove(kept);
        }
}

// Faults that stop the run before a mail's record is whole: the session is dropped without
// QUIT, so the server keeps every mail of the run (none is lost), and the log holds only
// whole records.
TEST_F(ReceiveRun, FaultsDropTheSessionWithoutQuitAndLeaveWholeRecords) {
    struct Fault {
        const char* name;
        std::function<void(fake::MailLibrary&, RunProgress&)> arrange;
        std::string status;
    };
    // Each fault strikes at mail 2, after mail 1's record has been written.
    const Fault faults[] = {
        {"log unwritable",
         [](fake::MailLibrary& library, RunProgress&) {
             library.beforeRetrieve = [](int number) {
                 if (number == 2) {
                     // Moving the log aside and putting a directory in its place makes the write
                     // for mail 2 fail, while mail 1's record stays in the moved file.
                     std::filesystem::rename(ProgramFiles::Log(), ProgramFiles::Log() + ".1");
                     std::filesystem::create_directory(ProgramFiles::Log());
                 }
             };
         },
         "2通目をﾛｸﾞに書けず中断しました。ﾒｰﾙはｻｰﾊﾞｰに残しました"},
        {"attachment not saved",
         [](fake::MailLibrary& library, RunProgress&) {
             // Decoding mail 2 fails with an attachment-saving error.
             library.mails[1].decodeResult = -1;
             library.mails[1].decodeError = "Cannot save attachment (No space left on device)";
         },
         "2通目の添付ﾌｧｲﾙを保存できず中断しました。ﾒｰﾙはｻｰﾊﾞｰに残しました"},
        {"cancelled",
         [](fake::MailLibrary& library, RunProgress& progress) {
             // Cancel is requested just before mail 2 is retrieved, and the fake's failure reason
             // is "Cancelled".
             library.beforeRetrieve = [&progress](int number) {
                 if (number == 2) progress.Cancel();
             };
             library.failure = "Cancelled";
         },
         "受信を中止しました。ｻｰﾊﾞｰのﾒｰﾙは削除していません"},
    };
    for (const Fault& fault : faults) {
        for (bool deleteOnServer : {false, true}) {
            SCOPED_TRACE(std::string(fault.name) + (deleteOnServer ? ", delete" : ", keep"));
            fake::Reset();
            ProgramFiles clean;
            // Any .1 file left from a previous round is cleared.
            std::filesystem::remove_all(ProgramFiles::Log() + ".1");
            RunProgress runProgress;
            library.mails = {{{"one"}}, {{"two"}}, {{"three"}}};
            fault.arrange(library, runProgress);
            // apop is false, and the request's remaining fields take their defaults.
            ReceiveRequest request{"127.0.0.1:1110", "alice", "pw", false, deleteOnServer};
            EXPECT_EQ(RunReceive(request, runProgress).status, fault.status);
            // The retrieval array is abandoned instead of released, so the session ends without
            // QUIT.
            EXPECT_THAT(library.calls, testing::Contains("BAbandonPOP3 retrieval"));
            EXPECT_THAT(library.calls, testing::Not(testing::Contains("BFreeArray retrieval")));
            // When the log path is a directory, the records that were written are in the moved
            // file.
            const std::string log = std::filesystem::is_regular_file(ProgramFiles::Log())
                                        ? ReadFileBytes(ProgramFiles::Log())
                                        : ReadFileBytes(ProgramFiles::Log() + ".1");
            EXPECT_TRUE(WholeRecords(log)) << log;
            std::filesystem::remove_all(ProgramFiles::Log() + ".1");
        }
    }
}

// Saved mails an interrupted run left are copies of mails still on the server: they go once
// a run has logged the whole mailbox, and stay while it has not.
TEST_F(ReceiveRun, LeftoverSavedMailsGoAfterACompleteRun) {
    // A saved-mail file from an interrupted run, not made by this run.
    const std::string leftover = PathInDirectory(ProgramFiles::Directory(), "mail-AbC123.eml");
    WriteFileBytes(leftover, "Subject: half");
    library.failure = "Cant connect Server (connection refused)";
    // A run that fails at connecting leaves the leftover in place.
    Receive();
    EXPECT_TRUE(std::filesystem::exists(leftover));
    fake::Reset();
    library.mails = {{{"one"}}};
    // A run that completes removes the leftover.
    EXPECT_EQ(Receive().status, "1通のﾒｰﾙを受信しました");
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

TEST_F(ReceiveRun, DecodedLinesPastTheArrayAreNotRead) {
    // The decoder reports 300 lines but only 256 are given, and the log must hold exactly those
    // 256.
    library.mails = {{std::vector<std::string>(256, "x"), 300}};
    Receive();
    std::string expected = kSeparator;
    for (int i = 0; i < 256; ++i) expected += "x\r\n";
    EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), expected + kSeparator);
}

}  // namespace
