// The program as a desktop program: its command line, its folder of files when installed
// where the user cannot write, one copy per folder, and the system's texts under a Japanese
// locale.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "accessible.h"
#include "desktop.h"
#include "japanese_locale.h"
#include "test_files.h"

namespace {

using namespace e2e;
using ::testing::Contains;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Process name that ReadWindow looks windows up by, and the titles of the compose and receive
// windows; the receive title holds a full-width space and half-width katakana, kept exactly as
// written here.
const std::string kProgram = "mirunero";
const std::string kCompose = "ミルネロ";
const std::string kReceive = "ミルネロ　受信ﾓｰﾄﾞ";

class DesktopProgram : public ::testing::Test {
protected:
    // Every test gets a fresh program folder under its own TempDirectory, so setup.ini starts
    // absent and the program finds its files beside itself.
    void SetUp() override {
        // Both asserts run before anything is copied, so a missing display or bus stops the test
        // before any program starts.
        ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start";
        ASSERT_TRUE(accessibility.Ready()) << "the accessibility bus did not start";
        fs::create_directories(programFolder);
        for (const char* file : {"mirunero", "mirunero-logview"})
            fs::copy_file(fs::path(MIRUNERO_BIN_DIR) / file, fs::path(programFolder) / file);
    }

    // Writes the bytes as given, CR LF endings included; the temporary stream flushes and closes
    // at the end of the statement, before any program is started.
    void WriteSetup(const std::string& text) {
        std::ofstream(programFolder + "/setup.ini", std::ios::binary) << text;
    }

    // The program's window titled title, once it shows what ready looks for.
    std::optional<WindowTexts> WaitFor(const std::string& title,
                                       const std::function<bool(const WindowTexts&)>& ready) {
        // Polls up to 200 times at 50 ms, about 10 seconds, and returns the first reading that
        // passes ready; nullopt if the window never appears or never passes.
        for (int i = 0; i < 200; ++i) {
            if (auto texts = ReadWindow(kProgram, title); texts && ready(*texts)) return texts;
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }
    // Accepts any reading, so WaitFor(title, Any) just waits for the window to exist.
    static bool Any(const WindowTexts&) { return true; }

    // A failed ASSERT here returns from this helper only; the calling test carries on after it.
    void FocusAndKey(const std::string& title, const std::string& keys) {
        const auto window = desktop.WaitForWindow(title);
        ASSERT_TRUE(window) << title;
        ASSERT_TRUE(desktop.Focus(*window));
        ASSERT_TRUE(desktop.Key(keys)) << keys;
    }

    // WIFEXITED is false when a signal ended the program, so a crash fails here rather than being
    // read as an exit code.
    void ExpectEnds(Process& program, int exitStatus) {
        const auto status = program.WaitExit(10s);
        ASSERT_TRUE(status) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), exitStatus);
    }

    // Declaration order matters: accessibility is built from desktop, and programFolder from temp,
    // so each must come after the member it uses.
    Desktop desktop;
    AccessibilityBus accessibility{desktop};
    TempDirectory temp;
    std::string programFolder = temp.Path("program");
};

TEST_F(DesktopProgram, HelpVersionAndAWrongOptionAnswerOnTheTerminal) {
    const std::string program = programFolder + "/mirunero";
    // No display is needed for these.
    CommandResult help = RunCommand({program, "--help"}, "");
    EXPECT_TRUE(help.finished && help.status == 0);
    EXPECT_THAT(help.output, HasSubstr("--receive"));
    CommandResult version = RunCommand({program, "--version"}, "");
    EXPECT_TRUE(version.finished && version.status == 0);
    EXPECT_THAT(version.output, ::testing::StartsWith("mirunero 1."));
    // Run through sh so that 2>&1 puts the error text into output; the option is misspelt on
    // purpose and must end with status 2.
    CommandResult wrong = RunCommand({"sh", "-c", program + " --recieve 2>&1"}, "");
    EXPECT_TRUE(wrong.finished);
    EXPECT_TRUE(WIFEXITED(wrong.status) && WEXITSTATUS(wrong.status) == 2) << wrong.status;
    EXPECT_THAT(wrong.output, HasSubstr("unknown option '--recieve'"));
    // A command-line error ends the program before it writes any file.
    EXPECT_FALSE(fs::exists(programFolder + "/setup.ini"));
}

TEST_F(DesktopProgram, ReceiveOptionOpensReceiveModeAndAMailLinkFillsTheComposeWindow) {
    WriteSetup("[setup]\r\nserver=127.0.0.1:25\r\nfrom=me@example.jp\r\nto=old@example.jp\r\n");
    {
        Process program = desktop.Start({programFolder + "/mirunero", "--receive"}, "/");
        ASSERT_TRUE(WaitFor(kReceive, Any));
        FocusAndKey(kReceive, "Escape");
        ExpectEnds(program, 0);
    }
    Process program = desktop.Start({programFolder + "/mirunero",
                                     "mailto:taro@example.jp?cc=jiro@example.jp&subject=%E4%BC%9A%"
                                     "E8%AD%B0&body=%E6%98%8E%E6%97%A5"
                                     "%0D%0A10%E6%99%82"},
                                    "/");
    // The window can appear before its boxes are filled, so the wait is for three readable boxes.
    const auto filled = WaitFor(kCompose, [](const WindowTexts& t) { return t.boxes.size() == 3; });
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->boxes, (std::vector<std::string>{"taro@example.jp , cc:jiro@example.jp",
                                                       "会議", "明日\n10時"}));
    program.Stop();
}

TEST_F(DesktopProgram, TooLongALinkIsCutWithANotice) {
    WriteSetup("[setup]\r\nserver=127.0.0.1:25\r\nfrom=me@example.jp\r\n");
    // A subject of 300 bytes; the expected subject after the notice is 256.
    Process program = desktop.Start(
        {programFolder + "/mirunero", "mailto:a@example.jp?subject=" + std::string(300, 'x')}, "/");
    const auto notice = WaitFor(kCompose, [](const WindowTexts& t) {
        return !t.labels.empty() && t.labels[0].find("切り捨てました") != std::string::npos;
    });
    ASSERT_TRUE(notice);
    // Return dismisses the notice; only then are the boxes read.
    FocusAndKey(kCompose, "Return");
    const auto filled = WaitFor(kCompose, [](const WindowTexts& t) { return t.boxes.size() == 3; });
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->boxes[1], std::string(256, 'x'));
    program.Stop();
}

TEST_F(DesktopProgram, InstalledReadOnlyKeepsItsFilesInTheUsersConfigFolder) {
    const std::string config = temp.Path("config");
    const std::string userFolder = config + "/mirunero";
    // The program's folder read-only, as /usr/bin is to a user: bound read-only onto itself
    // in a mount namespace of the program's own.
    Process program =
        desktop.Start({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                       "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && "
                       "exec env XDG_CONFIG_HOME=\"$1\" \"$0/mirunero\"",
                       programFolder, config},
                      "/");
    const auto firstRun = WaitFor(kCompose, [](const WindowTexts& t) {
        return !t.labels.empty() && t.labels[0].find("ご利用ありがとうございます。") == 0;
    });
    ASSERT_TRUE(firstRun);
    // The message names the folder setup.ini belongs in.
    EXPECT_THAT(firstRun->labels, Contains(HasSubstr(userFolder)));
    // Masking with 0777 drops the file-type bits, so only the permission bits are compared against
    // owner-only 0700.
    struct stat info {};
    ASSERT_EQ(stat(userFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Return on the first-run message opens the settings window; alt+s and alt+p reach its server
    // and address boxes.
    FocusAndKey(kCompose, "Return");
    ASSERT_TRUE(WaitFor("設定", Any));
    FocusAndKey("設定", "alt+s");
    ASSERT_TRUE(desktop.Type("127.0.0.1:25"));
    ASSERT_TRUE(desktop.Key("alt+p"));
    ASSERT_TRUE(desktop.Type("me@example.jp"));
    ASSERT_TRUE(desktop.Key("Return"));
    ASSERT_TRUE(desktop.WaitForWindowGone("設定"));
    EXPECT_THAT(ReadFileBytes(userFolder + "/setup.ini"), HasSubstr("server=127.0.0.1:25"));
    EXPECT_FALSE(fs::exists(programFolder + "/setup.ini"));
    program.Stop();
}

TEST_F(DesktopProgram, AFolderPathTooLongIsNamedAtStartAndNothingIsWritten) {
    // Linux allows it; the program's paths hold 259 bytes.
    const std::string deep =
        programFolder + "/" + std::string(200, 'd') + "/" + std::string(40, 'e');
    fs::create_directories(deep);
    fs::copy_file(programFolder + "/mirunero", deep + "/mirunero");
    Process program = desktop.Start({deep + "/mirunero"}, "/");
    const auto box = WaitFor("mirunero", Any);
    ASSERT_TRUE(box);
    EXPECT_THAT(box->labels, Contains(HasSubstr("長すぎる")));
    EXPECT_THAT(box->labels, Contains(HasSubstr(deep)));
    // The program still ends with status 0 after the message.
    FocusAndKey("mirunero", "Return");
    ExpectEnds(program, 0);
    EXPECT_FALSE(fs::exists(deep + "/setup.ini"));
}

TEST_F(DesktopProgram, ASecondCopyBringsTheFirstToTheFrontAndEnds) {
    WriteSetup("[setup]\r\nserver=127.0.0.1:25\r\nfrom=me@example.jp\r\n");
    Process first = desktop.Start({programFolder + "/mirunero"}, "/");
    const auto compose = desktop.WaitForWindow(kCompose);
    ASSERT_TRUE(compose);
    // Another program's window in front of it.
    Process other = desktop.Start({"xmessage", "-name", "other", "other window"});
    const auto otherWindow = desktop.WaitForWindow("other");
    ASSERT_TRUE(otherWindow);
    ASSERT_TRUE(desktop.Focus(*otherWindow));

    // Each round re-focuses the other window at its end, so the next round tests bringing the
    // compose window forward again.
    for (const bool receive : {false, true}) {
        SCOPED_TRACE(receive ? "--receive" : "send mode");
        std::vector<std::string> argv = {programFolder + "/mirunero"};
        if (receive) argv.push_back("--receive");
        Process second = desktop.Start(argv, "/");
        ExpectEnds(second, 0);
        // 0ms looks once without waiting: the second copy must not have opened a receive window of
        // its own.
        EXPECT_FALSE(desktop.WaitForWindow(kReceive, 0ms));
        const CommandResult focus = RunCommand({"xdotool", "getwindowfocus"}, desktop.Display());
        // std::stoul stops at the newline after xdotool's window id, so both ids compare as
        // numbers.
        EXPECT_EQ(std::stoul(focus.output), std::stoul(*compose));
        ASSERT_TRUE(desktop.Focus(*otherWindow));
    }
    EXPECT_TRUE(first.Running());
    other.Stop();
    first.Stop();
}

TEST_F(DesktopProgram, UnderAJapaneseLocaleARefusedConnectionReadsInJapanese) {
    const std::string locales = temp.Path("locales");
    fs::create_directories(locales);
    // LOCPATH points the C library at this folder; LANGUAGE is removed because it takes precedence
    // over LC_ALL when gettext picks message texts.
    ASSERT_TRUE(MakeJapaneseLocale(locales, "UTF-8"));
    // Nothing listens on port 9 of the test's own network.
    WriteSetup("[setup]\r\nserver=127.0.0.1:9\r\nfrom=me@example.jp\r\n");
    Process program =
        desktop.Start({"env", "-u", "LANGUAGE", "LOCPATH=" + locales, "LC_ALL=ja_JP.UTF-8",
                       programFolder + "/mirunero", "mailto:you@example.jp?subject=s&body=b"},
                      "/");
    ASSERT_TRUE(WaitFor(kCompose, [](const WindowTexts& t) { return t.boxes.size() == 3; }));
    // alt+p sends; the confirmation is answered with alt+y and the refusal then shows as the
    // second label.
    FocusAndKey(kCompose, "alt+p");  // 送信(P)
    ASSERT_TRUE(WaitFor("送信の確認", Any));
    FocusAndKey("送信の確認", "alt+y");
    const auto sent = WaitFor(kCompose, [](const WindowTexts& t) {
        return t.labels.size() == 2 &&
               t.labels[1].find("接続を拒否されました") != std::string::npos;
    });
    EXPECT_TRUE(sent) << "the status line does not read in Japanese";
    // The log holds Shift-JIS: 接続を拒否されました.
    EXPECT_THAT(ReadFileBytes(programFolder + "/sendmail.log"),
                HasSubstr("\x90\xda\x91\xb1\x82\xf0\x8b\x91\x94\xdb\x82\xb3\x82\xea\x82\xdc\x82\xb5"
                          "\x82\xbd"));
    program.Stop();
}

// Every box and list of the five windows with inputs carries a name, as a screen reader
// reads it; reading them (the closed drop-down included) makes the toolkit complain of nothing.
TEST_F(DesktopProgram, EveryBoxAndListHasANameForAssistiveTools) {
    WriteSetup("[setup]\r\nserver=127.0.0.1:25\r\nfrom=me@example.jp\r\n");
    const std::string errors = temp.Path("errors");
    auto start = [&](const std::string& option) {
        // $1 is unquoted, so start("") passes no extra argument; stderr of both runs is appended
        // to one file.
        return desktop.Start(
            {"sh", "-c", "exec \"$0\" $1 2>>\"$2\"", programFolder + "/mirunero", option, errors},
            "/");
    };
    auto expectNamed = [&](const std::string& title, const std::vector<std::string>& expected) {
        SCOPED_TRACE(title);
        std::optional<std::vector<std::string>> names;
        // Polls until at least as many names as expected are read, about 10 seconds at most.
        for (int i = 0; i < 200 && !(names && names->size() >= expected.size()); ++i) {
            std::this_thread::sleep_for(50ms);
            names = ReadInputNames(kProgram, title);
        }
        ASSERT_TRUE(names);
        // A name ending in ": " would be a label with nothing after it, meaning an unnamed input.
        for (const std::string& name : *names) EXPECT_FALSE(name.ends_with(": ")) << name;
        for (const std::string& name : expected)
            EXPECT_THAT(*names, Contains(::testing::EndsWith(": " + name)));
    };

    Process program = start("");
    expectNamed(kCompose, {"宛先", "件名", "本文"});
    FocusAndKey(kCompose, "alt+o");  // 宛先(O)
    expectNamed("宛先", {"ｱﾄﾞﾚｽ帳", "To", "Cc", "Bcc"});
    FocusAndKey("宛先", "Escape");
    ASSERT_TRUE(desktop.WaitForWindowGone("宛先"));
    FocusAndKey(kCompose, "alt+t");  // ﾂｰﾙ(T), 設定(E)
    ASSERT_TRUE(desktop.Key("e"));
    expectNamed("設定", {"SMTPｻｰﾊﾞｰ名", "あなたの携帯ﾒｰﾙｱﾄﾞﾚｽ", "SMTP認証 ﾕｰｻﾞID", "ﾊﾟｽﾜｰﾄﾞ"});
    FocusAndKey("設定", "Escape");
    ASSERT_TRUE(desktop.WaitForWindowGone("設定"));
    FocusAndKey(kCompose, "alt+t");  // ﾂｰﾙ(T), ｱﾄﾞﾚｽ帳(A), 追加(A)
    ASSERT_TRUE(desktop.Key("a"));
    expectNamed("ｱﾄﾞﾚｽ帳", {"ｱﾄﾞﾚｽ帳"});
    FocusAndKey("ｱﾄﾞﾚｽ帳", "alt+a");
    expectNamed("追加", {"友達の名前", "友達のﾒｰﾙｱﾄﾞﾚｽ"});
    FocusAndKey("追加", "Escape");
    FocusAndKey("ｱﾄﾞﾚｽ帳", "Escape");
    FocusAndKey(kCompose, "Escape");
    ExpectEnds(program, 0);

    Process receive = start("--receive");
    expectNamed(kReceive, {"POP3ｻｰﾊﾞｰ名", "ﾕｰｻﾞID", "ﾊﾟｽﾜｰﾄﾞ"});
    FocusAndKey(kReceive, "Escape");
    ExpectEnds(receive, 0);
    // Toolkit critical warnings from either run would have gone into the errors file.
    EXPECT_THAT(ReadFileBytes(errors), ::testing::Not(HasSubstr("CRITICAL")));
}

TEST_F(DesktopProgram, ThePickerLeavesTheCaretAtTheEndOfTheDestination) {
    WriteSetup(
        "[setup]\r\nserver=127.0.0.1:25\r\nfrom=me@example.jp\r\n"
        "[address]\r\n0=\x8e\x52\x93\x63<yamada@example.jp>\r\n");  // 山田
    Process program = desktop.Start({programFolder + "/mirunero"}, "/");
    ASSERT_TRUE(WaitFor(kCompose, Any));
    FocusAndKey(kCompose, "alt+o");  // 宛先(O)
    ASSERT_TRUE(WaitFor("宛先", Any));
    // Down selects the first row of the picker's list, and alt+t adds it to To.
    FocusAndKey("宛先", "Down");
    ASSERT_TRUE(desktop.Key("alt+t"));  // To >>
    ASSERT_TRUE(desktop.Key("Return"));
    ASSERT_TRUE(desktop.WaitForWindowGone("宛先"));
    // Typing X straight after the picker closes shows where the caret was left; it must land after
    // the inserted address.
    FocusAndKey(kCompose, "X");
    const auto typed = WaitFor(kCompose, [](const WindowTexts& t) {
        return !t.boxes.empty() && t.boxes[0].find('X') != std::string::npos;
    });
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->boxes[0], "山田<yamada@example.jp>X");
    program.Stop();
}

}  // namespace
