// A first send with the real program: from a fresh folder through the first-run message and
// the settings to a Japanese mail that the real SMTP server delivers, with its log record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "../mail/python_reader.h"
#include "accessible.h"
#include "desktop.h"
#include "test_servers.h"
#include "text/sjis.h"

namespace {

using namespace e2e;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

const std::string kProgram = "mirunero";
const std::string kCompose = "ミルネロ";  // the first-run message has the same title
const std::string kSettings = "設定";
const std::string kConfirm = "送信の確認";

class SendEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start";
        ASSERT_TRUE(accessibility.Ready()) << "the accessibility bus did not start";
        mailboxes = testservers::Dovecot::Start({{"alice", "secret"}});
        ASSERT_TRUE(mailboxes);
        smtp = testservers::Smtpd::Start(*mailboxes);
        ASSERT_TRUE(smtp);
        for (const char* file : {"mirunero", "mirunero-logview"}) {
            fs::copy_file(fs::path(MIRUNERO_BIN_DIR) / file, fs::path(folder.Path()) / file);
        }
        const char* shots = std::getenv("MIRUNERO_SCREENSHOTS");
        screenshots = shots ? shots : SCREENSHOTS_DIR;
        fs::create_directories(screenshots);
    }

    // Focuses the showing window of that title, once it has what `ready` looks for.
    WindowTexts FocusWhen(const std::string& title,
                          const std::function<bool(const WindowTexts&)>& ready) {
        std::optional<WindowTexts> texts;
        for (int i = 0; i < 200; ++i) {
            texts = ReadWindow(kProgram, title);
            if (texts && ready(*texts)) break;
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_TRUE(texts && ready(*texts)) << "window " << title << " did not show as expected";
        const auto window = desktop.WaitForWindow(title);
        if (window) {
            window_ = *window;
            EXPECT_TRUE(desktop.Focus(window_));
        }
        return texts.value_or(WindowTexts{});
    }

    // xdotool remaps a key for every character outside the keyboard map; typed slowly, the
    // toolkit sees each mapping before its key.
    void Type(const std::string& utf8) {
        const CommandResult r = RunCommand({"xdotool", "type", "--delay", "80", utf8},
                                           desktop.Display(), 5s + 100ms * utf8.size());
        ASSERT_TRUE(r.finished && r.status == 0) << "typing " << utf8;
    }
    void Key(const std::string& keys) { ASSERT_TRUE(desktop.Key(keys)) << keys; }
    void Shoot(const std::string& name) {
        const std::string path = screenshots + "/" + name + ".png";
        const CommandResult r = RunCommand({"import", "-window", window_, path}, desktop.Display());
        EXPECT_TRUE(r.finished && r.status == 0) << "screenshot " << path;
    }

    // From the destination box of a fresh compose window: types a mail, sends it and says
    // Yes; the status line once the send has ended.
    std::string SendMail(const std::string& to, const std::string& subject,
                         const std::string& body) {
        FocusWhen(kCompose, [](const WindowTexts& t) {
            return t.labels.size() == 2 && t.labels[1] == "送信先を設定してください";
        });
        Type(to);
        Key("Tab");
        Type(subject);
        Key("Tab");
        Type(body);
        FocusWhen(kCompose, [&](const WindowTexts& t) {
            return t.boxes == std::vector<std::string>{to, subject, body};
        });
        Key("alt+p");  // 送信(P)
        FocusWhen(kConfirm, [](const WindowTexts&) { return true; });
        Key("alt+y");  // はい(Y)
        const WindowTexts sent = FocusWhen(kCompose, [](const WindowTexts& t) {
            return t.labels.size() == 2 && t.labels[1] != "送信中です。" && !t.labels[1].empty();
        });
        return sent.labels.size() == 2 ? sent.labels[1] : "";
    }

    Desktop desktop;
    AccessibilityBus accessibility{desktop};
    std::unique_ptr<testservers::Dovecot> mailboxes;
    std::unique_ptr<testservers::Smtpd> smtp;
    TempDirectory folder;
    std::string screenshots;
    std::string window_;
};

TEST_F(SendEndToEnd, FirstRunSettingsThenAJapaneseMailReachesTheServerAndTheLog) {
    Process program = desktop.Start({folder.Path() + "/mirunero"}, "/");
    auto anyTexts = [](const WindowTexts&) { return true; };

    const WindowTexts firstRun = FocusWhen(kCompose, [](const WindowTexts& t) {
        return !t.labels.empty() && t.labels[0].find("ご利用ありがとうございます。") == 0;
    });
    EXPECT_THAT(firstRun.labels, Contains(HasSubstr("「setup.ini」をﾌｫﾙﾀﾞにｺﾋﾟｰして下さい。")));
    Shoot("send-first-run-message");
    Key("Return");

    FocusWhen(kSettings, anyTexts);
    Key("alt+s");
    Type(smtp->server());
    Key("alt+p");
    Type("me@localhost");
    const WindowTexts settings = FocusWhen(kSettings, [&](const WindowTexts& t) {
        return t.boxes == std::vector<std::string>{smtp->server(), "me@localhost", ""};
    });
    Shoot("send-settings");
    Key("Return");
    ASSERT_TRUE(desktop.WaitForWindowGone(kSettings));

    const std::string subject = "テストの件名";
    const std::string firstLine = "こんにちは。";
    const std::string secondLine = "二行目：ｶﾀｶﾅも全角も届きます。";
    const std::string body = firstLine + "\n" + secondLine;
    FocusWhen(kCompose, [](const WindowTexts& t) {
        return t.labels.size() == 2 && t.labels[1] == "送信先を設定してください";
    });
    Type("alice@localhost");
    Key("Tab");
    Type(subject);
    Key("Tab");
    Type(firstLine);
    Key("Return");  // a line break in the body box
    Type(secondLine);
    const WindowTexts composed = FocusWhen(kCompose, [&](const WindowTexts& t) {
        return t.boxes == std::vector<std::string>{"alice@localhost", subject, body};
    });
    ASSERT_EQ(composed.boxes, (std::vector<std::string>{"alice@localhost", subject, body}));
    Shoot("send-compose");

    Key("alt+p");  // 送信(P)
    FocusWhen(kConfirm, anyTexts);
    Key("alt+y");  // はい(Y)

    // The outcome is shown first, then the subject and body are cleared: wait for both.
    const WindowTexts sent = FocusWhen(kCompose, [](const WindowTexts& t) {
        return t.labels.size() == 2 && t.labels[1] != "送信中です。" && !t.labels[1].empty() &&
               t.boxes.size() == 3 && t.boxes[2].empty();
    });
    ASSERT_EQ(sent.labels.size(), 2u);
    EXPECT_EQ(sent.labels[1], "送信が完了しました。");
    EXPECT_EQ(sent.boxes, (std::vector<std::string>{"alice@localhost", "", ""}));
    Shoot("send-compose-sent");

    const auto deliveries = smtp->WaitForDelivery("alice", 1);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].envelopeFrom, "me@localhost");
    EXPECT_EQ(deliveries[0].envelopeTo, "alice@localhost");
    const std::string mailFile = folder.Path() + "/delivered.eml";
    std::ofstream(mailFile, std::ios::binary) << deliveries[0].message;
    const PythonReading mail = ReadWithPython(mailFile);
    EXPECT_EQ(mail.fromAddress, "me@localhost");
    EXPECT_EQ(mail.to, "alice@localhost");
    EXPECT_EQ(mail.subject, subject);
    // Line breaks are CR LF in the message (also inside an encoded body).
    std::string receivedBody = mail.body;
    for (std::size_t at; (at = receivedBody.find("\r\n")) != std::string::npos;) {
        receivedBody.erase(at, 1);
    }
    EXPECT_EQ(receivedBody.substr(0, receivedBody.find_last_not_of('\n') + 1), body);
    EXPECT_EQ(mail.defects, "");

    // The record, back in UTF-8 with the log's CR CR LF body line break shown as "\r\r\n".
    const std::string log = sjis::ToUtf8(ReadFileBytes(folder.Path() + "/sendmail.log"));
    const std::string separator = std::string(47, '=') + "\r\n";
    ASSERT_THAT(log, HasSubstr("[ from  ] "));
    const std::size_t from = log.find("[ from  ] ");
    EXPECT_EQ(log.substr(0, separator.size() + 10), separator + "[ time  ] ");
    EXPECT_EQ(log.substr(from),
              "[ from  ] me@localhost\r\n"
              "[ to    ] alice@localhost\r\n"
              "[subject] テストの件名\r\n"
              "[ body  ] \r\n"
              "こんにちは。\r\r\n二行目：ｶﾀｶﾅも全角も届きます。\r\n" +
                  separator);
    EXPECT_THAT(ReadFileBytes(folder.Path() + "/setup.ini"), HasSubstr("to=alice@localhost\r\n"));

    // Tools > Show log opens the record in the log viewer.
    FocusWhen(kCompose, anyTexts);
    Key("alt+t");
    Key("l");
    const std::string viewer = "sendmail.log - ミルネロ ログ";
    std::optional<WindowTexts> shown;
    for (int i = 0; i < 200 && !(shown && !shown->boxes.empty() && !shown->boxes[0].empty()); ++i) {
        std::this_thread::sleep_for(50ms);
        shown = ReadWindow("mirunero-logview", viewer);
    }
    ASSERT_TRUE(shown && !shown->boxes.empty()) << "the log viewer did not show the log";
    EXPECT_THAT(shown->boxes[0], HasSubstr("[subject] テストの件名"));
    const auto viewerWindow = desktop.WaitForWindow(viewer);
    ASSERT_TRUE(viewerWindow && desktop.Focus(*viewerWindow));
    Key("Escape");
    ASSERT_TRUE(desktop.WaitForWindowGone(viewer));

    // With the body sent, the window closes without asking.
    FocusWhen(kCompose, anyTexts);
    Key("Escape");
    const auto status = program.WaitExit(10s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status));
}

// A provider's way: the login typed into the settings, the mail sent to a server that demands
// STARTTLS and then AUTH; then, with the server text changed to port 465, over TLS from the
// first byte. The password shows nowhere but in setup.ini.
TEST_F(SendEndToEnd, LoginOverStartTlsThenOnPort465) {
    testservers::TestCertificates certificates;
    testservers::TrustOnly trust(certificates.ca());
    const std::string password = "pw-4-submission";
    auto submission = testservers::Submission::Start(
        certificates, testservers::Submission::Mode::StartTls, {{"me", password}});
    auto implicit = testservers::Submission::Start(
        certificates, testservers::Submission::Mode::Implicit, {{"me", password}}, 465);
    ASSERT_TRUE(submission && implicit);

    Process first = desktop.Start({folder.Path() + "/mirunero"}, "/");
    FocusWhen(kCompose, [](const WindowTexts& t) {
        return !t.labels.empty() && t.labels[0].find("ご利用ありがとうございます。") == 0;
    });
    Key("Return");
    FocusWhen(kSettings, [](const WindowTexts&) { return true; });
    Key("alt+s");
    Type(submission->server());
    Key("alt+p");
    Type("me@localhost");
    Key("alt+u");
    Type("me");
    Key("alt+w");
    Type(password);
    FocusWhen(kSettings, [&](const WindowTexts& t) {
        return t.boxes == std::vector<std::string>{submission->server(), "me@localhost", "me"};
    });
    Shoot("send-settings-login");
    Key("Return");
    ASSERT_TRUE(desktop.WaitForWindowGone(kSettings));
    EXPECT_EQ(SendMail("bob@localhost", "STARTTLS", "本文"), "送信が完了しました。");
    Key("Escape");
    ASSERT_TRUE(first.WaitExit(10s));

    auto mails = submission->Received(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_THAT(mails[0], HasSubstr("user: me\nfrom: me@localhost\nto: bob@localhost\n"));
    const std::string setup = ReadFileBytes(folder.Path() + "/setup.ini");
    EXPECT_THAT(setup, HasSubstr("smtpuser=me\r\nsmtppass=" + password + "\r\n"));
    EXPECT_THAT(ReadFileBytes(folder.Path() + "/sendmail.log"), Not(HasSubstr(password)));

    std::string moved = setup;
    moved.replace(moved.find(submission->server()), submission->server().size(), "127.0.0.1:465");
    std::ofstream(folder.Path() + "/setup.ini", std::ios::binary) << moved;
    Process second = desktop.Start({folder.Path() + "/mirunero"}, "/");
    EXPECT_EQ(SendMail("bob@localhost", "port 465", "本文"), "送信が完了しました。");
    Key("Escape");
    ASSERT_TRUE(second.WaitExit(10s));
    mails = implicit->Received(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_THAT(mails[0], HasSubstr("user: me\n"));
}

// Stored values the settings boxes cannot show exactly (a byte pair that is no character, an
// NEC duplicate) go back as stored when OK is pressed without touching them.
TEST_F(SendEndToEnd, SettingsOkKeepsStoredValuesTheBoxesCannotShow) {
    const std::string setup =
        "[setup]\r\nserver=127.0.0.1:25\r\nfrom=me@localhost\r\nsmtpuser=me\r\n"
        "smtppass=\x81\xFF\x87\x90\r\n";
    std::ofstream(folder.Path() + "/setup.ini", std::ios::binary) << setup;
    Process program = desktop.Start({folder.Path() + "/mirunero"}, "/");
    FocusWhen(kCompose, [](const WindowTexts& t) {
        return t.labels.size() == 2 && t.labels[1] == "送信先を設定してください";
    });
    Key("alt+t");
    Key("e");  // 設定(E)...
    FocusWhen(kSettings,
              [](const WindowTexts& t) { return t.boxes.size() == 3 && t.boxes[2] == "me"; });
    Key("Return");
    ASSERT_TRUE(desktop.WaitForWindowGone(kSettings));
    FocusWhen(kCompose, [](const WindowTexts&) { return true; });
    Key("Escape");
    ASSERT_TRUE(program.WaitExit(10s));
    EXPECT_EQ(ReadFileBytes(folder.Path() + "/setup.ini"), setup);
}

// Typed text survives the ways found to lose it: Enter twice in the subject (the quit
// question's default is No), the focus coming back from a message box (caret and selection
// as they were, so the next key does not replace the subject), and a failed send (the
// server is not there: subject and body stay for the next try).
TEST_F(SendEndToEnd, TypedTextSurvivesTheQuitQuestionAMessageBoxAndAFailedSend) {
    const std::string server = "127.0.0.1:" + std::to_string(testservers::FreePort());
    std::ofstream(folder.Path() + "/setup.ini", std::ios::binary)
        << "[setup]\r\nserver=" << server << "\r\nfrom=me@localhost\r\n";
    Process program = desktop.Start({folder.Path() + "/mirunero"}, "/");
    FocusWhen(kCompose, [](const WindowTexts& t) {
        return t.labels.size() == 2 && t.labels[1] == "送信先を設定してください";
    });
    Type("alice@localhost");
    Key("Tab");
    Type("abc");
    Key("Tab");
    Type("本文");
    Key("shift+Tab");
    Key("End");  // the caret after "abc", nothing selected
    FocusWhen(kCompose, [](const WindowTexts& t) {
        return t.boxes == std::vector<std::string>{"alice@localhost", "abc", "本文"};
    });

    Key("Return");  // in the subject: the window's default, which asks before ending
    FocusWhen("終了確認", [](const WindowTexts&) { return true; });
    Shoot("send-quit-question");
    Key("Return");
    ASSERT_TRUE(desktop.WaitForWindowGone("終了確認"));
    ASSERT_FALSE(program.WaitExit(500ms)) << "Enter, Enter ended the program";

    FocusWhen(kCompose, [](const WindowTexts&) { return true; });
    Type("d");
    const WindowTexts typed = FocusWhen(
        kCompose, [](const WindowTexts& t) { return t.boxes.size() == 3 && t.boxes[1] != "abc"; });
    EXPECT_EQ(typed.boxes, (std::vector<std::string>{"alice@localhost", "abcd", "本文"}));

    Key("alt+p");  // 送信(P)
    FocusWhen(kConfirm, [](const WindowTexts&) { return true; });
    Key("alt+y");
    const WindowTexts failed = FocusWhen(kCompose, [](const WindowTexts& t) {
        return t.labels.size() == 2 && t.labels[1].starts_with("送信ｴﾗｰ(");
    });
    Shoot("send-failed-keeps-text");
    EXPECT_EQ(failed.boxes, (std::vector<std::string>{"alice@localhost", "abcd", "本文"}));
    EXPECT_THAT(failed.labels, Contains(HasSubstr("ｻｰﾊﾞｰに接続を拒否されました")));
    EXPECT_THAT(sjis::ToUtf8(ReadFileBytes(folder.Path() + "/sendmail.log")),
                HasSubstr("[subject] abcd\r\n"));

    Key("Escape");
    FocusWhen("終了確認", [](const WindowTexts&) { return true; });
    Key("alt+y");
    ASSERT_TRUE(program.WaitExit(10s));
}

}  // namespace
