// The receive run's own logic, through the test backend with the fake mail library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_mail.h"
#include "framework/headless/headless.h"
#include "program_files.h"
#include "receive/recv_dlg.h"
#include "resources/resources.h"
#include "settings/settings_file.h"

namespace {

using testing::ElementsAre;

// A record opens and closes with this line, 47 equals signs and CRLF, so two records in a row put
// two separators next to each other.
const std::string Separator = std::string(47, '=') + "\r\n";

// Reads one key from the "setup" section of the setup file, with an empty default, so a test can
// check what the run stored.
std::string Setting(const char* key) {
    char value[PathCapacity];
    ReadSetting(ProgramFiles::SetupIni().c_str(), "setup", key, "", value, sizeof value);
    return value;
}

class ReceiveRun : public testing::Test {
protected:
    // Each test starts from a reset fake library, so mails, calls and failures from an earlier
    // test do not carry over.
    ReceiveRun() { fake::Reset(); }

    // The defaults give a working login on the test port. Tests override fields with designated
    // initializers, which must follow this declaration order.
    struct Input {
        std::string server = "127.0.0.1:1110";
        std::string user = "alice";
        std::string password = "secret";
        bool deleteOnServer = false;
        bool apop = false;
        bool fromMenu = false;
    };

    // Types the input into the receive window, receives once and returns the status texts
    // drawn during the run, the last one included.
    std::vector<std::string> Receive(const Input& input) {
        std::vector<std::string> drawn;
        // The handler runs once the receive window opens inside DoModal below, so drawn is filled
        // before DoModal returns.
        headless::OnOpen(IDD_RECV, [&](headless::Window& w) {
            w.Type(IDC_POP3_SERVER, input.server);
            w.Type(IDC_USER, input.user);
            w.Type(IDC_PASSWORD, input.password);
            if (input.deleteOnServer) w.Click(IDC_DELETE_ON_SERVER);
            if (input.apop) w.Click(IDC_APOP);
            // The menu and the button must lead to the same run. The delete test takes the menu
            // path.
            if (input.fromMenu) {
                w.ChooseMenu(ID_FILE_RECEIVE);
            } else {
                w.Click(IDC_RECEIVE);
            }
            drawn = w.PaintedTexts(IDC_RECV_STATUS);
            // The last painted status must equal the control's current text, so no status was set
            // without being drawn.
            EXPECT_EQ(drawn.empty() ? "" : drawn.back(), w.Text(IDC_RECV_STATUS));
            // Escape closes the window, which lets DoModal return.
            w.PressEscape();
        });
        CRecvDlg dlg;
        dlg.DoModal();
        return drawn;
    }

    fake::MailLibrary& library = fake::Library();
    headless::Session session{res::Program()};
    ProgramFiles files;
};

TEST_F(ReceiveRun, ThreeMailsAreLoggedInOrderAndTheirFilesRemoved) {
    // Each mail lists its decoded lines. The first mail has an empty line, which is logged as a
    // bare CRLF.
    library.mails = {{{"From: a", "", "本文１"}}, {{"二通目"}}, {{"三", "通目"}}};
    // Earlier log text is kept, and the first separator follows it directly with no line break
    // added.
    WriteFileBytes(ProgramFiles::Log(), "earlier");
    const auto drawn = Receive({});

    EXPECT_THAT(drawn, ElementsAre("ｻｰﾊﾞｰに接続中です", "1通目を受信中です", "2通目を受信中です",
                                   "3通目を受信中です", "3通のﾒｰﾙを受信しました"));
    EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()),
              "earlier" + Separator + "From: a\r\n\r\n本文１\r\n" + Separator + Separator +
                  "二通目\r\n" + Separator + Separator + "三\r\n通目\r\n" + Separator);
    // Three mails take four calls, because the fourth asks for a mail past the last one, and that
    // call ends the loop.
    ASSERT_EQ(library.pop3Calls.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const fake::Pop3Call& call = library.pop3Calls[i];
        EXPECT_EQ(call.command, "SAVE " + std::to_string(i + 1));
        EXPECT_EQ(call.server, "127.0.0.1:1110");
        EXPECT_EQ(call.user, "alice");
        EXPECT_EQ(call.password, "secret");
        EXPECT_EQ(call.directory, ProgramFiles::Directory());
    }
    // Only the three retrieved mails are decoded, each from the file saved for it.
    ASSERT_EQ(library.mimeCalls.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(library.mimeCalls[i].command, "get");
        EXPECT_EQ(library.mimeCalls[i].file, library.savedFiles[i]);
        EXPECT_EQ(library.mimeCalls[i].directory, ProgramFiles::Directory());
    }
    // Once a mail is logged, its saved file is removed.
    EXPECT_TRUE(ProgramFiles::SavedMailFiles().empty());
    // Both arrays are released once, after the last retrieval.
    EXPECT_THAT(library.calls, ElementsAre("BPOP3", "BMIME", "BPOP3", "BMIME", "BPOP3", "BMIME",
                                           "BPOP3", "BFreeArray retrieval", "BFreeArray decode"));
}

TEST_F(ReceiveRun, DeleteAndApopChangeTheCommandAndPasswordButNotTheStoredOne) {
    library.mails = {{{"one"}}, {{"two"}}};
    // With APOP the password "pw" is sent as "a pw", while the setting keeps "pw".
    Receive({.password = "pw", .deleteOnServer = true, .apop = true, .fromMenu = true});

    // Two mails take three calls. In delete mode SAVD replaces SAVE, including in the call past
    // the last mail.
    ASSERT_EQ(library.pop3Calls.size(), 3u);
    EXPECT_EQ(library.pop3Calls[0].command, "SAVD 1");
    EXPECT_EQ(library.pop3Calls[2].command, "SAVD 3");
    EXPECT_EQ(library.pop3Calls[0].password, "a pw");
    EXPECT_EQ(Setting("pass"), "pw");
}

TEST_F(ReceiveRun, SettingsAreStoredBeforeAnyContactAsTyped) {
    // The hook runs before a retrieval, so these checks see the setup file as stored before the
    // server is contacted. The server text keeps its leading space as typed.
    library.beforeRetrieve = [](int) {
        EXPECT_THAT(ReadFileBytes(ProgramFiles::SetupIni()),
                    testing::HasSubstr("pop3= pop.example.jp"));
        EXPECT_EQ(Setting("user"), "ユーザ");
        EXPECT_EQ(Setting("pass"), "");
    };
    Receive({.server = " pop.example.jp", .user = "ユーザ", .password = "", .apop = true});
    // An empty password with APOP still gets the prefix, giving "a ".
    EXPECT_EQ(library.pop3Calls.at(0).password, "a ");
}

TEST_F(ReceiveRun, FirstFailureIsExplainedByTheFirstMatchingPhrase) {
    // When a reason holds both the connection phrase and the password phrase, the connection
    // message wins. A reason with no known phrase is shown unchanged, and an empty reason gives an
    // empty status.
    const struct {
        std::string reason, status;
    } cases[] = {
        {"-ERR 1 does not exist.", "着信ﾒｰﾙはありません"},
        {"Cant connect Server (connection refused)", "ｻｰﾊﾞｰに接続できませんでした"},
        {"Invalid NAME field (USER: no such user)", "ﾕｰｻﾞIDが不正です"},
        {"Invalid PASSWORD field (PASS)", "ﾊﾟｽﾜｰﾄﾞが不正です"},
        {"Password supplied for APOP refused", "認証に失敗しました"},
        {"Invalid PASSWORD field after Cant connect Server", "ｻｰﾊﾞｰに接続できませんでした"},
        {"Mailbox not readable (STAT)", "Mailbox not readable (STAT)"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The reset happens per case, because the fixture resets only once per test.
        fake::Reset();
        library.failure = c.reason;
        WriteFileBytes(ProgramFiles::Log(), "kept");
        const auto drawn = Receive({});
        EXPECT_EQ(drawn.empty() ? "" : drawn.back(), c.status) << c.reason;
        // A failure on the first retrieval writes nothing to the log.
        EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), "kept");
        // One retrieval call is made, then both arrays are released.
        EXPECT_THAT(library.calls,
                    ElementsAre("BPOP3", "BFreeArray retrieval", "BFreeArray other"));
    }
}

TEST_F(ReceiveRun, LaterFailureShowsOnlyTheCount) {
    // With one mail and a failure whose reason names RETR 2, the status gives only the count of
    // one, not the reason.
    library.mails = {{{"one"}}};
    library.failure = "Cant connect Server (RETR 2: connection closed)";
    const auto drawn = Receive({});
    EXPECT_EQ(drawn.back(), "1通のﾒｰﾙを受信しました");
}

// A mail that decodes into nothing has no record, so its saved file stays as its only copy.
TEST_F(ReceiveRun, MailWithoutDecodedLinesIsCountedAndItsFileKept) {
    // The second and third mails decode into no lines, with results 0 and -1, and both still count
    // toward four.
    library.mails = {{{"one"}}, {{}, 0}, {{}, -1}, {{"four"}}};
    const auto drawn = Receive({});
    EXPECT_EQ(drawn.back(), "4通のﾒｰﾙを受信しました");
    EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()),
              Separator + "one\r\n" + Separator + Separator + "four\r\n" + Separator);
    // Only the saved files of mails two and three remain, in mail order.
    EXPECT_THAT(ProgramFiles::SavedMailFiles(),
                ElementsAre(library.savedFiles[1], library.savedFiles[2]));
}

TEST_F(ReceiveRun, UnwritableLogStopsTheRunKeepingTheMailAndTheServerCopies) {
    library.mails = {{{"one"}}, {{"two"}}};
    // A directory at the log path makes the log write fail on the first mail.
    std::filesystem::create_directory(ProgramFiles::Log());
    const auto drawn = Receive({.deleteOnServer = true});

    EXPECT_EQ(drawn.back(), "1通目をﾛｸﾞに書けず中断しました。ﾒｰﾙはｻｰﾊﾞｰに残しました");
    // The first mail's saved file stays, because its record could not be written.
    EXPECT_THAT(ProgramFiles::SavedMailFiles(), ElementsAre(library.savedFiles[0]));
    // The session ends without QUIT, so the server deletes nothing of this run.
    EXPECT_THAT(library.calls,
                ElementsAre("BPOP3", "BMIME", "BAbandonPOP3 retrieval", "BFreeArray decode"));
}

TEST_F(ReceiveRun, DecodedLinesPastTheArrayAreNotRead) {
    // The decoder reports 300 lines but only 256 are given, and the log must hold exactly those
    // 256.
    library.mails = {{std::vector<std::string>(256, "x"), 300}};
    Receive({});
    std::string expected = Separator;
    for (int i = 0; i < 256; ++i) expected += "x\r\n";
    EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), expected + Separator);
}

}  // namespace
