// Receive mode end to end: the program copied into a folder of its own, started with Shift
// held on a private X server, typed into with xdotool, receiving from a real Dovecot.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "desktop.h"
#include "japanese_mail.h"
#include "program_files.h"
#include "test_servers.h"

namespace {

using japanese_mail::LogRecord;
using namespace e2e;
namespace fs = std::filesystem;

const std::string kReceiveTitle = "ミルネロ　受信ﾓｰﾄﾞ";
const std::string kAboutTitle = "ﾊﾞｰｼﾞｮﾝ情報";

auto* const dovecotForAll = testservers::DovecotForAllTests::Add({{"alice", "secret1"}});
testservers::Dovecot* dovecot() {
    return dovecotForAll->server();
}

class ReceiveMode : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start";
        ASSERT_TRUE(dovecot());
        for (const char* file : {"mirunero", "mirunero-logview"}) {
            fs::copy_file(fs::path(MIRUNERO_BIN_DIR) / file, fs::path(folder.Path()) / file);
        }
        fs::create_directories(SCREENSHOT_DIR);
    }

    std::string InFolder(const std::string& name) const { return folder.Path() + "/" + name; }

    // Starts the program with Shift held, as a user choosing receive mode; the window's id.
    std::string StartInReceiveMode() {
        Process held = desktop.HoldShift(3s);
        std::this_thread::sleep_for(300ms);  // xdotool has pressed it by then
        program.emplace(desktop.Start({InFolder("mirunero")}, "/"));
        const auto window = desktop.WaitForWindow(kReceiveTitle);
        // Typing must not be shifted: wait for the release rather than end xdotool.
        EXPECT_TRUE(held.WaitExit(10s));
        EXPECT_TRUE(window) << "no receive window";
        if (!window) return "";
        EXPECT_TRUE(desktop.Focus(*window));
        return *window;
    }

    // From the Receive button (where the focus starts) along the tab order: server, user,
    // password, the delete option, APOP, only new mail; then back to Receive.
    void TypeSettings(const std::string& server, bool deleteOnServer, bool apop = false,
                      bool newOnly = false) {
        ASSERT_TRUE(desktop.Key("Tab"));
        ASSERT_TRUE(desktop.Type(server));
        ASSERT_TRUE(desktop.Key("Tab"));
        ASSERT_TRUE(desktop.Type("alice"));
        ASSERT_TRUE(desktop.Key("Tab"));
        ASSERT_TRUE(desktop.Type("secret1"));
        ASSERT_TRUE(desktop.Key("Tab"));
        if (deleteOnServer) {
            ASSERT_TRUE(desktop.Key("space"));
        }
        ASSERT_TRUE(desktop.Key("Tab"));
        if (apop) {
            ASSERT_TRUE(desktop.Key("space"));
        }
        ASSERT_TRUE(desktop.Key("Tab"));
        if (newOnly) {
            ASSERT_TRUE(desktop.Key("space"));
        }
        ASSERT_TRUE(desktop.Key("Tab"));
    }

    bool SaveWindow(const std::string& window, const std::string& png) {
        const CommandResult r =
            RunCommand({"import", "-window", window, png}, desktop.Display(), 5s);
        return r.finished && r.status == 0;
    }

    // The status line's pixels out of a picture of the receive window: it lies 4 to 23
    // pixels above the bottom edge, 6 to 269 from the left (its dialog units at the font's
    // base units of 7 x 13 pixels).
    std::string StatusLine(const std::string& windowPng, const std::string& name) {
        const std::string crop = scratch.Path() + "/" + name + ".png";
        RunCommand(
            {"convert", windowPng, "-gravity", "SouthWest", "-crop", "263x19+6+4", "+repage", crop},
            desktop.Display());
        return crop;
    }

    // The status line as the desktop backend draws the given text.
    std::string ReferenceStatusLine(const std::string& text, const std::string& name) {
        Process reference = desktop.Start({REFERENCE_PROGRAM, text});
        const auto window = desktop.WaitForWindow(kReceiveTitle);
        EXPECT_TRUE(window);
        std::this_thread::sleep_for(300ms);  // drawn by then
        const std::string png = scratch.Path() + "/" + name + "-window.png";
        EXPECT_TRUE(window && SaveWindow(*window, png));
        reference.Stop();
        EXPECT_TRUE(desktop.WaitForWindowGone(kReceiveTitle));
        return StatusLine(png, name);
    }

    bool SamePixels(const std::string& a, const std::string& b) {
        const CommandResult r = RunCommand(
            {"sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", a, b}, desktop.Display());
        return r.finished && r.status == 0 && r.output == "0";
    }

    // Waits (bounded) until the window's status line shows what the reference shows.
    bool StatusBecomes(const std::string& window, const std::string& reference) {
        const std::string png = scratch.Path() + "/now.png";
        for (int i = 0; i < 50 && program->Running(); ++i) {
            if (SaveWindow(window, png) && SamePixels(StatusLine(png, "now"), reference)) {
                return true;
            }
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    void ExitByMenu(const std::string& window) {
        ASSERT_TRUE(desktop.Focus(window));
        ASSERT_TRUE(desktop.Key("alt+f"));  // ﾌｧｲﾙ(F)
        ASSERT_TRUE(desktop.Key("x"));      // 終了(X)
        ASSERT_TRUE(program->WaitExit(10s)) << "the program did not end";
    }

    Desktop desktop;
    TempDirectory folder;
    TempDirectory scratch;
    std::optional<Process> program;
};

TEST_F(ReceiveMode, ThreeJapaneseMailsFetchedAndDeletedThenSettingsRemembered) {
    const std::string received3 = ReferenceStatusLine("3通のﾒｰﾙを受信しました", "received3");
    const std::string received2 = ReferenceStatusLine("2通のﾒｰﾙを受信しました", "received2");
    ASSERT_FALSE(SamePixels(received3, received2)) << "the status line's pixels tell nothing";
    for (int n = 1; n <= 3; ++n) dovecot()->Deliver("alice", japanese_mail::Message(n));

    const std::string window = StartInReceiveMode();
    ASSERT_FALSE(window.empty());
    TypeSettings(dovecot()->server(), true);
    ASSERT_TRUE(desktop.Key("Return"));  // Enter on Receive runs the receive

    EXPECT_TRUE(StatusBecomes(window, received3));
    EXPECT_EQ(ReadFileBytes(InFolder("popmail.log")), LogRecord(1) + LogRecord(2) + LogRecord(3));
    EXPECT_EQ(dovecot()->CountWaiting("alice"), 0);
    EXPECT_TRUE(SaveWindow(window, SCREENSHOT_DIR "/receive-after-run.png"));

    ASSERT_TRUE(desktop.Key("alt+h"));  // ﾍﾙﾌﾟ(H)
    ASSERT_TRUE(desktop.Key("v"));      // ﾊﾞｰｼﾞｮﾝ情報(V)
    const auto about = desktop.WaitForWindow(kAboutTitle);
    ASSERT_TRUE(about);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(SaveWindow(*about, SCREENSHOT_DIR "/receive-about.png"));
    ASSERT_TRUE(desktop.Focus(*about));
    ASSERT_TRUE(desktop.Key("Return"));
    EXPECT_TRUE(desktop.WaitForWindowGone(kAboutTitle));
    ExitByMenu(window);

    // A second start shows what was stored: receiving at once reaches the same mailbox.
    dovecot()->Deliver("alice", japanese_mail::Message(4));
    const std::string received1 = ReferenceStatusLine("1通のﾒｰﾙを受信しました", "received1");
    const std::string again = StartInReceiveMode();
    ASSERT_FALSE(again.empty());
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(SaveWindow(again, SCREENSHOT_DIR "/receive-second-start.png"));
    ASSERT_TRUE(desktop.Key("Return"));
    EXPECT_TRUE(StatusBecomes(again, received1));
    EXPECT_EQ(ReadFileBytes(InFolder("popmail.log")),
              LogRecord(1) + LogRecord(2) + LogRecord(3) + LogRecord(4));
    EXPECT_EQ(dovecot()->CountWaiting("alice"), 0);  // the delete option is remembered
    ExitByMenu(again);
}

// Only new mail: mails kept on the server are logged once however often the user receives;
// the option is remembered for the next start.
TEST_F(ReceiveMode, OnlyNewMailLogsEachMailOnceAndIsRemembered) {
    const std::string received2 = ReferenceStatusLine("2通のﾒｰﾙを受信しました", "received2");
    const std::string received1 = ReferenceStatusLine("1通のﾒｰﾙを受信しました", "received1");
    const std::string none = ReferenceStatusLine("着信ﾒｰﾙはありません", "none");
    dovecot()->Clear("alice");
    for (int n = 1; n <= 2; ++n) dovecot()->Deliver("alice", japanese_mail::Message(n));

    const std::string window = StartInReceiveMode();
    ASSERT_FALSE(window.empty());
    TypeSettings(dovecot()->server(), false, false, true);
    EXPECT_TRUE(SaveWindow(window, SCREENSHOT_DIR "/receive-new-only.png"));
    ASSERT_TRUE(desktop.Key("Return"));
    EXPECT_TRUE(StatusBecomes(window, received2));
    ASSERT_TRUE(desktop.Key("Return"));
    EXPECT_TRUE(StatusBecomes(window, none));
    ExitByMenu(window);
    EXPECT_NE(ReadFileBytes(InFolder("setup.ini")).find("newonly=1\r\n"), std::string::npos);

    dovecot()->Deliver("alice", japanese_mail::Message(3));
    const std::string again = StartInReceiveMode();
    ASSERT_FALSE(again.empty());
    ASSERT_TRUE(desktop.Key("Return"));
    EXPECT_TRUE(StatusBecomes(again, received1));
    EXPECT_EQ(ReadFileBytes(InFolder("popmail.log")), LogRecord(1) + LogRecord(2) + LogRecord(3));
    EXPECT_EQ(dovecot()->CountWaiting("alice"), 3);
    ExitByMenu(again);
}

// While the run waits for the server, the window shows how far it got: a server that
// answers the second retrieval with silence holds the run after the first mail. Esc then
// cancels the run at once, without QUIT, and the window stays.
TEST_F(ReceiveMode, ProgressIsDrawnWhileTheRunWaitsAndEscCancelsIt) {
    const std::string receiving1 = ReferenceStatusLine("1通目を受信中です", "receiving1");
    const std::string cancelled =
        ReferenceStatusLine("受信を中止しました。ｻｰﾊﾞｰのﾒｰﾙは削除していません", "cancelled");
    using testservers::ScriptedPeer;
    ScriptedPeer server(
        {ScriptedPeer::Send("+OK ready\r\n"), ScriptedPeer::Receive(),
         ScriptedPeer::Send("-ERR unknown command\r\n"), ScriptedPeer::Receive(),
         ScriptedPeer::Send("+OK\r\n"), ScriptedPeer::Receive(), ScriptedPeer::Send("+OK\r\n"),
         ScriptedPeer::Receive(), ScriptedPeer::Send("+OK 2 400\r\n"), ScriptedPeer::Receive(),
         ScriptedPeer::Send("+OK\r\n1 200\r\n2 200\r\n.\r\n"), ScriptedPeer::Receive(),
         ScriptedPeer::Send("+OK\r\n" + japanese_mail::Message(1) + ".\r\n"),
         ScriptedPeer::Receive(), ScriptedPeer::Silence()});

    const std::string window = StartInReceiveMode();
    ASSERT_FALSE(window.empty());
    TypeSettings(server.server(), false);
    ASSERT_TRUE(desktop.Key("Return"));
    EXPECT_TRUE(StatusBecomes(window, receiving1));
    EXPECT_TRUE(SaveWindow(window, SCREENSHOT_DIR "/receive-in-progress.png"));
    EXPECT_EQ(ReadFileBytes(InFolder("popmail.log")), LogRecord(1));
    ASSERT_TRUE(desktop.Key("Escape"));
    EXPECT_TRUE(StatusBecomes(window, cancelled));
    EXPECT_EQ(server.Received().back(), "RETR 2");  // the connection closed without QUIT
    ExitByMenu(window);
}

// A stored password the window cannot show exactly (a byte pair that is no character, an
// NEC duplicate) goes back to the file and the server as stored while its box is untouched.
TEST_F(ReceiveMode, StoredValuesTheWindowCannotShowStayAsStored) {
    const std::string refused = ReferenceStatusLine("ﾊﾟｽﾜｰﾄﾞが不正です", "refused");
    const std::string setup =
        "[setup]\r\npop3=" + dovecot()->server() + "\r\nuser=alice\r\npass=\x81\xFF\x87\x90\r\n";
    WriteFileBytes(InFolder("setup.ini"), setup);
    const std::string window = StartInReceiveMode();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(desktop.Key("Return"));
    EXPECT_TRUE(StatusBecomes(window, refused));
    // The three options, unchecked, join the stored values.
    EXPECT_EQ(ReadFileBytes(InFolder("setup.ini")), setup + "delmail=0\r\napop=0\r\nnewonly=0\r\n");
    ExitByMenu(window);
}

// Over TLS: STLS on Dovecot's usual port with USER/PASS, and POP3S on 995 with APOP, the
// certificate trusted through SSL_CERT_FILE as the program inherits it.
TEST_F(ReceiveMode, FetchesOverStlsAndPop3s) {
    const std::string received1 = ReferenceStatusLine("1通のﾒｰﾙを受信しました", "received1");
    testservers::TestCertificates certificates;
    testservers::TrustOnly trust(certificates.ca());
    auto secure = testservers::Dovecot::StartWithTls({{"alice", "secret1"}}, certificates, 995);
    ASSERT_TRUE(secure);
    struct Way {
        std::string server;
        bool apop;
    };
    for (const Way& way : {Way{secure->server(), false}, Way{"localhost:995", true}}) {
        SCOPED_TRACE(way.server);
        fs::remove(InFolder("setup.ini"));
        fs::remove(InFolder("popmail.log"));
        secure->Deliver("alice", japanese_mail::Message(1));
        const std::string window = StartInReceiveMode();
        ASSERT_FALSE(window.empty());
        TypeSettings(way.server, true, way.apop);
        ASSERT_TRUE(desktop.Key("Return"));
        EXPECT_TRUE(StatusBecomes(window, received1));
        EXPECT_EQ(ReadFileBytes(InFolder("popmail.log")), LogRecord(1));
        ExitByMenu(window);
    }
    EXPECT_EQ(secure->CountWaiting("alice"), 0);
    const std::string log = ReadFileBytes(secure->root() + "/dovecot.log");
    EXPECT_NE(log.find(", TLS,"), std::string::npos) << log;
    EXPECT_NE(log.find("method=APOP"), std::string::npos) << log;
}

}  // namespace
