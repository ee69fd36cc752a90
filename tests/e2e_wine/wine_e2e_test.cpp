// The Windows program under Wine and the Linux program, each in a folder of its own on the
// same private X server, go through the same steps: a Japanese mail typed and sent to the
// real SMTP server, then a start with Shift held that fetches two mails from Dovecot. The
// mails they send and the files they leave (setup.ini, sendmail.log, popmail.log) must be
// the same bytes, but for the send time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "desktop.h"
#include "japanese_mail.h"
#include "program_files.h"
#include "test_servers.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string kCompose = "ミルネロ";
const std::string kConfirm = "送信の確認";
const std::string kReceive = "ミルネロ　受信ﾓｰﾄﾞ";

// One build of the program, copied into a folder of its own with the same setup.ini.
struct Build {
    std::string name;
    TempDirectory folder;
    std::vector<std::string> command;

    std::string InFolder(const std::string& file) const { return folder.Path() + "/" + file; }
};

class WindowsBuild : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start";
        mailboxes = testservers::Dovecot::Start({{"alice", "secret1"}, {"bob", "secret2"}});
        ASSERT_TRUE(mailboxes);
        smtp = testservers::Smtpd::Start(*mailboxes);
        ASSERT_TRUE(smtp);
        // A Wine prefix of this test's own, with the dialog font's replacement.
        setenv("WINEPREFIX", (prefix.Path() + "/wine").c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        const CommandResult made =
            RunCommand({WINE_PREFIX_SCRIPT, prefix.Path() + "/wine"}, desktop.Display(), 120s);
        ASSERT_TRUE(made.finished && made.status == 0) << "no Wine prefix: " << made.output;
        fs::create_directories(SCREENSHOTS_DIR);
    }
    void TearDown() override { RunCommand({"wineserver", "-k"}, desktop.Display()); }

    // The two builds, each in its folder with the same setup.ini.
    void Prepare() {
        linuxBuild.command = {linuxBuild.InFolder("mirunero")};
        fs::copy_file(fs::path(MIRUNERO_BIN_DIR) / "mirunero", linuxBuild.command[0]);
        windowsBuild.command = {"wine", windowsBuild.InFolder("mirunero.exe")};
        fs::copy_file(WINDOWS_EXE, windowsBuild.command[1]);
        for (const Build* build : {&linuxBuild, &windowsBuild}) WriteSetup(*build);
    }
    void WriteSetup(const Build& build) {
        WriteFileBytes(build.InFolder("setup.ini"),
                       "[setup]\r\nserver=" + smtp->server() + "\r\nfrom=me@localhost\r\npop3=" +
                           mailboxes->server() + "\r\nuser=bob\r\npass=secret2\r\n");
    }

    // Focuses the window of that title once it is there.
    void Focus(const std::string& title) {
        const auto window = desktop.WaitForWindow(title, 60s);  // Wine's first start is slow
        ASSERT_TRUE(window) << "no window " << title;
        window_ = *window;
        std::this_thread::sleep_for(500ms);  // its controls take the keys by then
        ASSERT_TRUE(desktop.Focus(window_));
    }
    // Japanese text arrives by the clipboard: Wine loses now and then a character that
    // xdotool types through a key it maps for the moment, and takes none mapped ahead.
    void Paste(const std::string& utf8) {
        const CommandResult r = RunCommand(
            {"sh", "-c", "printf %s \"$0\" | xclip -selection clipboard >/dev/null 2>&1", utf8},
            desktop.Display());
        ASSERT_TRUE(r.finished && r.status == 0) << "clipboard " << utf8;
        ASSERT_TRUE(desktop.Key("ctrl+v"));
        std::this_thread::sleep_for(500ms);
    }
    void Shoot(const std::string& name) {
        RunCommand({"import", "-window", window_, std::string(SCREENSHOTS_DIR) + "/" + name},
                   desktop.Display());
    }

    // Types and sends one mail, answers the question, and ends the program once the server
    // has it.
    void SendOneMail(const Build& build, std::size_t deliveredBefore) {
        SendOneMail(build, [&] {
            return smtp->WaitForDelivery("alice", deliveredBefore + 1, 30000).size() ==
                   deliveredBefore + 1;
        });
    }
    void SendOneMail(const Build& build, const std::function<bool()>& arrived) {
        Process program = desktop.Start(build.command, build.folder.Path());
        ASSERT_NO_FATAL_FAILURE(Focus(kCompose));
        ASSERT_TRUE(desktop.Type("alice@localhost"));
        ASSERT_TRUE(desktop.Key("Tab"));
        ASSERT_NO_FATAL_FAILURE(Paste("テストの件名"));
        ASSERT_TRUE(desktop.Key("Tab"));
        ASSERT_NO_FATAL_FAILURE(Paste("こんにちは。"));
        ASSERT_TRUE(desktop.Key("Return"));
        ASSERT_NO_FATAL_FAILURE(Paste("二行目：ｶﾀｶﾅも全角も届きます。"));
        std::this_thread::sleep_for(500ms);
        Shoot(build.name + "-compose.png");
        ASSERT_TRUE(desktop.Key("alt+p"));  // 送信(P)
        ASSERT_NO_FATAL_FAILURE(Focus(kConfirm));
        ASSERT_TRUE(desktop.Key("alt+y"));  // はい(Y)
        ASSERT_TRUE(arrived()) << build.name << ": the server got no mail";
        // Sent, the body is empty again and Esc ends the program without asking.
        std::this_thread::sleep_for(1s);
        ASSERT_NO_FATAL_FAILURE(Focus(kCompose));
        ASSERT_TRUE(desktop.Key("Escape"));
        ASSERT_TRUE(program.WaitExit(30s)) << build.name << " did not end";
    }

    // Starts with Shift held, receives what bob has (kept on the server) and ends.
    void ReceiveMails(const Build& build, const std::string& expectedLog) {
        // Under Wine a new program learns the keyboard's state from the Wine window that had
        // the focus when the key went down, as from the file manager it is started from on
        // Windows: here Notepad stands in for that window.
        std::optional<Process> launcher;
        if (build.name.starts_with("windows")) {
            launcher.emplace(desktop.Start({"wine", "notepad"}));
            ASSERT_NO_FATAL_FAILURE(Focus("Untitled - Notepad"));
        }
        Process held = desktop.HoldShift(std::chrono::seconds(8));
        std::this_thread::sleep_for(300ms);
        Process program = desktop.Start(build.command, build.folder.Path());
        const auto window = desktop.WaitForWindow(kReceive, 60s);
        ASSERT_TRUE(window) << build.name << " did not start in receive mode";
        ASSERT_TRUE(held.WaitExit(20s));
        window_ = *window;
        ASSERT_TRUE(desktop.Focus(window_));
        ASSERT_TRUE(desktop.Key("Return"));  // the focus starts on Receive
        std::string log;
        for (int i = 0; i < 300 && log != expectedLog; ++i) {
            std::this_thread::sleep_for(100ms);
            log = ReadFileBytes(build.InFolder("popmail.log"));
        }
        EXPECT_EQ(log, expectedLog) << build.name;
        std::this_thread::sleep_for(500ms);
        Shoot(build.name + "-receive.png");
        ASSERT_TRUE(desktop.Focus(window_));
        ASSERT_TRUE(desktop.Key("alt+f"));  // ﾌｧｲﾙ(F)
        ASSERT_TRUE(desktop.Key("x"));      // 終了(X)
        ASSERT_TRUE(program.WaitExit(30s)) << build.name << " did not end";
    }

    Desktop desktop;
    std::unique_ptr<testservers::Dovecot> mailboxes;
    std::unique_ptr<testservers::Smtpd> smtp;
    TempDirectory prefix;
    Build linuxBuild{"linux", {}, {}};
    Build windowsBuild{"windows", {}, {}};
    std::string window_;
};

// What varies between two sends of the same mail: the time in the log and the message's
// Date and Message-ID.
std::string WithoutTimes(const std::string& text) {
    static const std::regex times("(\\[ time  \\] |^Date: |\nDate: |\nMessage-ID: )[^\r\n]*",
                                  std::regex::icase);
    return std::regex_replace(text, times, "$1…");
}

TEST_F(WindowsBuild, SendsAndReceivesByteForByteAsTheLinuxBuild) {
    for (int n = 1; n <= 2; ++n) mailboxes->Deliver("bob", japanese_mail::Message(n));
    const std::string expectedLog = japanese_mail::LogRecord(1) + japanese_mail::LogRecord(2);
    Prepare();

    ASSERT_NO_FATAL_FAILURE(SendOneMail(linuxBuild, 0));
    ASSERT_NO_FATAL_FAILURE(SendOneMail(windowsBuild, 1));
    ASSERT_NO_FATAL_FAILURE(ReceiveMails(linuxBuild, expectedLog));
    ASSERT_NO_FATAL_FAILURE(ReceiveMails(windowsBuild, expectedLog));

    const auto sent = smtp->WaitForDelivery("alice", 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(WithoutTimes(sent[1].message), WithoutTimes(sent[0].message));
    EXPECT_NE(sent[0].message.find("Subject: =?ISO-2022-JP?B?"), std::string::npos)
        << sent[0].message;
    for (const char* file : {"setup.ini", "sendmail.log", "popmail.log"}) {
        SCOPED_TRACE(file);
        const std::string linuxBytes = ReadFileBytes(linuxBuild.InFolder(file));
        EXPECT_FALSE(linuxBytes.empty());
        EXPECT_EQ(WithoutTimes(ReadFileBytes(windowsBuild.InFolder(file))),
                  WithoutTimes(linuxBytes));
    }
}

// A provider's ways with the Windows program: STARTTLS and AUTH, then TLS from the first
// byte on 465; receiving over 995 and over STLS. The test CA is trusted the way Windows
// trusts one: in the root store, which Wine fills from the system's CA bundle, here that CA
// alone in a mount namespace of the program's own. A server whose certificate is not trusted,
// or names another host, gets nothing.
class WindowsBuildOverTls : public WindowsBuild {
protected:
    // The Windows program in a folder of its own, trusting only caFile.
    std::unique_ptr<Build> WindowsTrusting(const std::string& caFile, const std::string& name,
                                           const std::string& setup) {
        auto build = std::make_unique<Build>();
        build->name = "windows-" + name;
        fs::copy_file(WINDOWS_EXE, build->InFolder("mirunero.exe"));
        build->command = {"unshare",
                          "--mount",
                          "sh",
                          "-c",
                          "mount --bind \"$0\" /etc/ssl/certs/ca-certificates.crt && exec \"$@\"",
                          caFile,
                          "wine",
                          build->InFolder("mirunero.exe")};
        WriteFileBytes(build->InFolder("setup.ini"), "[setup]\r\n" + setup);
        return build;
    }
    // The send window once the send has had time to fail, and no mail at the server.
    void SendFails(const Build& build, const testservers::Submission& server) {
        Process program = desktop.Start(build.command, build.folder.Path());
        ASSERT_NO_FATAL_FAILURE(Focus(kCompose));
        ASSERT_TRUE(desktop.Type("alice@localhost"));
        ASSERT_TRUE(desktop.Key("Tab"));
        ASSERT_TRUE(desktop.Type("subject"));
        ASSERT_TRUE(desktop.Key("Tab"));
        ASSERT_TRUE(desktop.Type("body"));
        ASSERT_TRUE(desktop.Key("alt+p"));  // 送信(P)
        ASSERT_NO_FATAL_FAILURE(Focus(kConfirm));
        ASSERT_TRUE(desktop.Key("alt+y"));  // はい(Y)
        std::this_thread::sleep_for(5s);
        ASSERT_NO_FATAL_FAILURE(Focus(kCompose));
        Shoot(build.name + "-refused.png");  // the status line says why
        EXPECT_TRUE(server.Received(0, 0).empty()) << build.name;
        EXPECT_EQ(ReadFileBytes(build.InFolder("sendmail.log")), "") << build.name;
    }
};

TEST_F(WindowsBuildOverTls, SendsAndReceivesAndRefusesUnknownCertificates) {
    testservers::TestCertificates certificates;
    const std::string login = "smtpuser=me\r\nsmtppass=pw-4-submission\r\n";
    auto submission = testservers::Submission::Start(
        certificates, testservers::Submission::Mode::StartTls, {{"me", "pw-4-submission"}});
    auto implicit = testservers::Submission::Start(
        certificates, testservers::Submission::Mode::Implicit, {{"me", "pw-4-submission"}}, 465);
    auto secure = testservers::Dovecot::StartWithTls({{"bob", "secret2"}}, certificates, 995);
    ASSERT_TRUE(submission && implicit && secure);
    for (int n = 1; n <= 2; ++n) secure->Deliver("bob", japanese_mail::Message(n));
    const std::string expectedLog = japanese_mail::LogRecord(1) + japanese_mail::LogRecord(2);

    for (const testservers::Submission* server : {submission.get(), implicit.get()}) {
        const std::string address =
            server == implicit.get() ? std::string("127.0.0.1:465") : server->server();
        auto build = WindowsTrusting(certificates.ca(), "send",
                                     "server=" + address + "\r\nfrom=me@localhost\r\n" + login);
        ASSERT_NO_FATAL_FAILURE(
            SendOneMail(*build, [&] { return server->Received(1, 30000).size() == 1; }));
        EXPECT_NE(server->Received(1)[0].find("user: me\n"), std::string::npos);
    }
    for (const std::string& pop3 : {std::string("127.0.0.1:995"), secure->server()}) {
        SCOPED_TRACE(pop3);
        auto build = WindowsTrusting(certificates.ca(), "receive",
                                     "pop3=" + pop3 + "\r\nuser=bob\r\npass=secret2\r\n");
        ASSERT_NO_FATAL_FAILURE(ReceiveMails(*build, expectedLog));
    }
    const std::string dovecotLog = ReadFileBytes(secure->root() + "/dovecot.log");
    EXPECT_NE(dovecotLog.find(", TLS,"), std::string::npos) << dovecotLog;

    // A CA never trusted in this Wine session, and a trusted one that names another host.
    testservers::TestCertificates strangers;
    testservers::TestCertificates elsewhere("DNS:mail.other.example");
    auto untrusted = testservers::Submission::Start(
        strangers, testservers::Submission::Mode::StartTls, {{"me", "pw-4-submission"}});
    auto misnamed = testservers::Submission::Start(
        elsewhere, testservers::Submission::Mode::StartTls, {{"me", "pw-4-submission"}});
    ASSERT_TRUE(untrusted && misnamed);
    auto refusing =
        WindowsTrusting(certificates.ca(), "untrusted",
                        "server=" + untrusted->server() + "\r\nfrom=me@localhost\r\n" + login);
    ASSERT_NO_FATAL_FAILURE(SendFails(*refusing, *untrusted));
    auto otherHost =
        WindowsTrusting(elsewhere.ca(), "otherhost",
                        "server=" + misnamed->server() + "\r\nfrom=me@localhost\r\n" + login);
    ASSERT_NO_FATAL_FAILURE(SendFails(*otherHost, *misnamed));
}

}  // namespace
