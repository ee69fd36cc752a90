// The receive window through the test backend, with the fake mail library.
#include "receive/receive_dlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "fake_mail.h"
#include "framework/headless/headless.h"
#include "program_files.h"
#include "resources/resources.h"

namespace {

// Members are built before the constructor body, so Reset runs after the session and ProgramFiles
// exist; files is destroyed before session, which removes what the window wrote.
class ReceiveWindow : public testing::Test {
protected:
    ReceiveWindow() { fake::Reset(); }

    // Opens the receive window, lets the script act on it, and returns how DoModal ended.
    int Run(std::function<void(headless::Window&)> script) {
        // The script is registered before DoModal, so it acts on the window once the window opens.
        headless::OnOpen(IDD_RECV, std::move(script));
        CRecvDlg dlg;
        return dlg.DoModal();
    }

    headless::Session session{res::Program()};
    ProgramFiles files;
};

// Without setup.ini every box starts empty, and Escape leaves without writing the file or calling
// the library.
TEST_F(ReceiveWindow, FirstOpeningWithoutSetupIni) {
    Run([](headless::Window& w) {
        EXPECT_EQ(w.Caption(), "ミルネロ　受信ﾓｰﾄﾞ");
        for (int id : {IDC_POP3_SERVER, IDC_USER, IDC_PASSWORD, IDC_RECV_STATUS}) {
            EXPECT_EQ(w.Text(id), "") << id;
        }
        EXPECT_FALSE(w.IsChecked(IDC_DELETE_ON_SERVER));
        EXPECT_FALSE(w.IsChecked(IDC_APOP));
        EXPECT_FALSE(w.IsChecked(IDC_NEW_ONLY));
        EXPECT_EQ(w.Focused(), IDC_RECEIVE);
        EXPECT_EQ(w.Limit(IDC_POP3_SERVER), 256u);
        EXPECT_EQ(w.Limit(IDC_USER), 200u);
        EXPECT_EQ(w.Limit(IDC_PASSWORD), 100u);
        w.PressEscape();
    });
    EXPECT_FALSE(std::filesystem::exists(ProgramFiles::SetupIni()));
    EXPECT_TRUE(fake::Library().calls.empty());
}

TEST_F(ReceiveWindow, StoredSettingsComeBackWholeAndTheOptionsUnchecked) {
    const std::string longPassword(150, 'p');  // longer than the box lets one type
    WriteFileBytes(
        ProgramFiles::SetupIni(),
        "[setup]\r\npop3=pop.example.jp\r\nuser=ユーザ\r\npass=" + longPassword + "\r\n");
    Run([&](headless::Window& w) {
        EXPECT_EQ(w.Text(IDC_POP3_SERVER), "pop.example.jp");
        EXPECT_EQ(w.Text(IDC_USER), "ユーザ");
        // All 150 bytes come back, so the box's limit does not cut text loaded from the file.
        EXPECT_EQ(w.Text(IDC_PASSWORD), longPassword);
        EXPECT_FALSE(w.IsChecked(IDC_DELETE_ON_SERVER));
        EXPECT_FALSE(w.IsChecked(IDC_APOP));
        w.PressEscape();
    });
}

// Enter with focus on Receive runs an empty receive and keeps the window open; Enter in another
// box closes it with IDOK.
TEST_F(ReceiveWindow, EnterOnReceiveRunsTheReceiveAndElsewhereCloses) {
    const int result = Run([](headless::Window& w) {
        ASSERT_EQ(w.Focused(), IDC_RECEIVE);
        w.PressEnter();
        EXPECT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Text(IDC_RECV_STATUS), "着信ﾒｰﾙはありません");
        w.Focus(IDC_USER);
        w.PressEnter();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(fake::Library().pop3Calls.size(), 2u);  // UIDL, which it lacks, then SAVE
}

// The three options come back as stored ("1": checked; anything else or none: not), go into
// the run, and are stored as they are when it starts.
TEST_F(ReceiveWindow, OptionsAreRememberedAndUsed) {
    // delmail is absent, so that box starts unchecked.
    WriteFileBytes(ProgramFiles::SetupIni(), "[setup]\r\napop=1\r\nnewonly=1\r\npass=pw\r\n");
    fake::Library().mails = {{{"one"}}};
    fake::Library().uids = {"u1"};
    Run([](headless::Window& w) {
        EXPECT_FALSE(w.IsChecked(IDC_DELETE_ON_SERVER));
        EXPECT_TRUE(w.IsChecked(IDC_APOP));
        EXPECT_TRUE(w.IsChecked(IDC_NEW_ONLY));
        w.Click(IDC_RECEIVE);
        EXPECT_EQ(w.Text(IDC_RECV_STATUS), "1通のﾒｰﾙを受信しました");
        w.Click(IDC_RECEIVE);  // still on the server, but logged already
        EXPECT_EQ(w.Text(IDC_RECV_STATUS), "着信ﾒｰﾙはありません");
        w.Click(IDC_DELETE_ON_SERVER);
        w.Click(IDC_APOP);
        w.Click(IDC_NEW_ONLY);
        w.Click(IDC_RECEIVE);
        EXPECT_EQ(w.Text(IDC_RECV_STATUS), "1通のﾒｰﾙを受信しました");
        w.PressEscape();
    });
    std::vector<std::string> commands;
    for (const fake::Pop3Call& call : fake::Library().pop3Calls)
        commands.push_back(call.command + " " + call.password);
    // In the first run, with APOP, each command carries "a": UIDL 1 gets u1, SAVE 1 saves the
    // mail, and UIDL 2 finds no mail 2. The second run sees u1 already logged and saves nothing.
    // In the third, with delete on and APOP and new-only off, the save is SAVD and the run ends
    // with QUIT, which the first two runs lack.
    EXPECT_THAT(commands, testing::ElementsAre("UIDL 1 a pw", "SAVE 1 a pw", "UIDL 2 a pw",
                                               "UIDL 1 a pw", "UIDL 2 a pw", "UIDL 1 pw",
                                               "SAVD 1 pw", "UIDL 2 pw", "QUIT pw"));
    // The ini holds the boxes as they were when the third run started, after the three clicks.
    const std::string ini = ReadFileBytes(ProgramFiles::SetupIni());
    EXPECT_THAT(ini, testing::HasSubstr("delmail=1\r\n"));
    EXPECT_THAT(ini, testing::HasSubstr("apop=0\r\n"));
    EXPECT_THAT(ini, testing::HasSubstr("newonly=0\r\n"));
}

TEST_F(ReceiveWindow, EnterWithAnOverlongStoredPasswordKeepsTheWindowOpen) {
    // 101 characters, one past the password box's limit.
    WriteFileBytes(ProgramFiles::SetupIni(), "[setup]\r\npass=" + std::string(101, 'p') + "\r\n");
    Run([](headless::Window& w) {
        w.Focus(IDC_POP3_SERVER);
        w.PressEnter();
        ASSERT_TRUE(w.IsOpen());
        // Focus goes to the password box and, as checked after the run, one message box appears.
        EXPECT_EQ(w.Focused(), IDC_PASSWORD);
        w.PressEscape();
    });
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
}

// The run works on its own thread: the window stays alive, and Esc cancels the run (the
// session is dropped without QUIT) while the window stays open.
TEST_F(ReceiveWindow, EscapeDuringARunCancelsItAndTheWindowStays) {
    fake::Library().mails = {{{"one"}}, {{"two"}}};
    // Only the second retrieval blocks, so the run is still busy when the WhileBusy script acts;
    // only a cancel ends the wait before 5 s.
    fake::Library().beforeRetrieve = [](int number) {
        if (number == 2) fake::WaitUntilInterrupted();
    };
    // The script runs while the run is busy; Escape has to reach BInterrupt here, since nothing
    // else sets the flag the hook waits for.
    headless::WhileBusy(IDD_RECV, [](headless::Window& w) {
        usleep(100000);
        w.PressEscape();
        EXPECT_TRUE(w.IsOpen());
    });
    Run([](headless::Window& w) {
        w.Click(IDC_DELETE_ON_SERVER);
        w.Click(IDC_RECEIVE);
        ASSERT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Text(IDC_RECV_STATUS), "受信を中止しました。ｻｰﾊﾞｰのﾒｰﾙは削除していません");
        w.PressEscape();
    });
    EXPECT_THAT(fake::Library().calls, testing::Contains("BAbandonPOP3 retrieval"));
}

TEST_F(ReceiveWindow, CloseBoxDuringARunCancelsItAndThenCloses) {
    fake::Library().mails = {{{"one"}}};
    // Every saving call blocks until cancelled, so the close box arrives in the middle of the run.
    fake::Library().beforeRetrieve = [](int) { fake::WaitUntilInterrupted(); };
    headless::WhileBusy(IDD_RECV, [](headless::Window& w) {
        w.Click(IDC_RECEIVE);  // commands do nothing while the run is busy
        w.PressCloseBox();
    });
    const int result = Run([](headless::Window& w) { w.Click(IDC_RECEIVE); });
    // Closing during the run ends the dialog with IDCANCEL, and calls shows that the session was
    // abandoned.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(fake::Library().pop3Calls.size(), 1u);
    EXPECT_THAT(fake::Library().calls, testing::Contains("BAbandonPOP3 retrieval"));
}

// A stored value goes back to the file and the server exactly as stored while its box is
// untouched; what the user typed goes as typed.
TEST_F(ReceiveWindow, UntouchedBoxesPassTheirStoredValuesOn) {
    // The password is raw bytes; the test checks that they reach the server and the file byte for
    // byte.
    WriteFileBytes(ProgramFiles::SetupIni(),
                   "[setup]\r\npop3=pop.example.jp\r\nuser=u\r\npass=\x81\xFF\r\n");
    Run([](headless::Window& w) {
        w.Click(IDC_RECEIVE);
        w.ClearText(IDC_USER);
        w.Type(IDC_USER, "typed");
        w.Click(IDC_RECEIVE);
        w.PressEscape();
    });
    const auto& calls = fake::Library().pop3Calls;
    ASSERT_EQ(calls.size(), 4u);  // each run: UIDL, which the server lacks, then SAVE
    // calls[0] and calls[2] are the UIDL commands of the first and second runs.
    EXPECT_EQ(calls[0].password, "\x81\xFF");
    EXPECT_EQ(calls[2].user, "typed");
    // Retyping the user box leaves the untouched password as it was stored.
    EXPECT_EQ(calls[2].password, "\x81\xFF");
    EXPECT_THAT(ReadFileBytes(ProgramFiles::SetupIni()), testing::HasSubstr("pass=\x81\xFF\r\n"));
}

TEST_F(ReceiveWindow, ExitEndsAtOnceWithoutAQuestion) {
    const int result = Run([](headless::Window& w) {
        w.Type(IDC_POP3_SERVER, "typed but not stored");
        w.ChooseMenu(ID_FILE_EXIT);
    });
    // The menu exit makes DoModal return 1, with no box shown and nothing stored.
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(headless::MessageBoxes().empty());
    EXPECT_FALSE(std::filesystem::exists(ProgramFiles::SetupIni()));
}

TEST_F(ReceiveWindow, ClearLogEmptiesOrCreatesTheLogWithoutAQuestion) {
    WriteFileBytes(ProgramFiles::Log(), "old record\r\n");
    Run([](headless::Window& w) {
        w.ChooseMenu(ID_CLEAR_LOG);
        EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), "");
        EXPECT_EQ(w.Text(IDC_RECV_STATUS), "ﾛｸﾞをｸﾘｱしました");
        // With the log gone, the second clear has to create it.
        std::filesystem::remove(ProgramFiles::Log());
        w.ChooseMenu(ID_CLEAR_LOG);
        EXPECT_TRUE(std::filesystem::is_regular_file(ProgramFiles::Log()));
        w.PressEscape();
    });
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(ReceiveWindow, ClearLogThatCannotBeRecreatedShowsTheStopBoxAndKeepsTheStatus) {
    // A directory at the log's path keeps the log from being recreated as a file.
    std::filesystem::create_directory(ProgramFiles::Log());
    Run([](headless::Window& w) {
        // The status is set first, so the test can see that the failed clear leaves it unchanged.
        w.PressEnter();  // an empty mailbox: the status says so
        w.ChooseMenu(ID_CLEAR_LOG);
        EXPECT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Text(IDC_RECV_STATUS), "着信ﾒｰﾙはありません");
        w.PressEscape();
    });
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0].icon, fw::MessageIcon::Stop);
    EXPECT_NE(headless::MessageBoxes()[0].text.find("popmail.log"), std::string::npos);
    // The failed clear leaves the directory in place.
    EXPECT_TRUE(std::filesystem::is_directory(ProgramFiles::Log()));
}

TEST_F(ReceiveWindow, AboutBoxShowsTheVersionAndReturnsToTheWindow) {
    bool aboutOpened = false;
    // Registered for the about box, which opens from the main window's script; clicking OK returns
    // to the main window.
    headless::OnOpen(IDD_RECV_ABOUT, [&](headless::Window& about) {
        aboutOpened = true;
        EXPECT_EQ(about.Caption(), "ﾊﾞｰｼﾞｮﾝ情報");
        EXPECT_EQ(about.Focused(), IDOK);
        about.Click(IDOK);
    });
    Run([](headless::Window& w) {
        w.ChooseMenu(ID_RECV_HELP_ABOUT);
        EXPECT_TRUE(w.IsOpen());
        w.PressEscape();
    });
    EXPECT_TRUE(aboutOpened);
}

#ifndef _WIN32
// The viewer beside the program is a stand-in script here that records its argument. (On
// Windows the log opens in Notepad.)
TEST_F(ReceiveWindow, ShowLogOpensPopmailLogInTheViewer) {
    const std::string viewer = ModuleFilePath("mirunero-logview");
    const std::string argumentFile = ModuleFilePath("viewer-argument");
    std::filesystem::remove(argumentFile);
    // The script writes its first argument to a file beside itself and then moves it into place
    // with mv, so the wait below never reads half a file.
    WriteFileBytes(viewer,
                   "#!/bin/sh\nprintf '%s' \"$1\" > \"$0-argument.new\" && "
                   "mv \"$0-argument.new\" \"" +
                       argumentFile + "\"\n");
    std::filesystem::permissions(viewer, std::filesystem::perms(0700));
    Run([](headless::Window& w) {
        w.ChooseMenu(ID_SHOW_LOG);
        w.PressEscape();
    });
    // The viewer runs as its own process and may finish after the window closes, so this polls up
    // to 500 times at 20 ms each, 10 s in all.
    for (int i = 0; i < 500 && !std::filesystem::exists(argumentFile); ++i) usleep(20000);
    EXPECT_EQ(ReadFileBytes(argumentFile), ProgramFiles::Log());
    std::filesystem::remove(viewer);
    std::filesystem::remove(argumentFile);
}
#endif

}  // namespace
