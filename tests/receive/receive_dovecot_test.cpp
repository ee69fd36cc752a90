// Whole receive runs through the receive window with the real mail library against a real
// Dovecot on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "framework/headless/headless.h"
#include "japanese_mail.h"
#include "mail/mail.h"
#include "program_files.h"
#include "receive/receive_dlg.h"
#include "resources/resources.h"
#include "test_servers.h"

// The window's BPOP3 calls come here first, so that a test can act between two retrievals of
// one run: the test is linked with --wrap=BPOP3.
int RealBPOP3(const char*, const char*, const char*, const char*, const char*, MailArray*,
              char*) asm("__real_BPOP3");
int WrappedBPOP3(const char*, const char*, const char*, const char*, const char*, MailArray*,
                 char*) asm("__wrap_BPOP3");

std::function<void(const char* command)> beforeRetrieve;

int WrappedBPOP3(const char* server, const char* user, const char* password, const char* command,
                 const char* directory, MailArray* array, char* error) {
    if (beforeRetrieve) beforeRetrieve(command);
    return RealBPOP3(server, user, password, command, directory, array, error);
}

namespace {

using japanese_mail::LogRecord;
using testing::ElementsAre;
using testing::HasSubstr;

auto* const dovecotForAll = testservers::DovecotForAllTests::Add({{"alice", "secret1"}});
testservers::Dovecot* dovecot() {
    return dovecotForAll->server();
}

class ReceiveFromDovecot : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(dovecot(), nullptr);
        dovecot()->Clear("alice");
        beforeRetrieve = nullptr;
    }
    void TearDown() override { beforeRetrieve = nullptr; }

    void DeliverMails(int count) {
        for (int n = 1; n <= count; ++n) dovecot()->Deliver("alice", japanese_mail::Message(n));
    }

    struct Options {
        std::string password = "secret1";
        bool deleteOnServer = false;
        bool apop = false;
    };
    // One receive run in the receive window; the status line at its end.
    std::string Receive(const Options& options) {
        std::string status;
        headless::OnOpen(IDD_RECV, [&](headless::Window& w) {
            // The boxes show what the last run stored.
            for (int box : {IDC_POP3_SERVER, IDC_USER, IDC_PASSWORD}) w.ClearText(box);
            w.Type(IDC_POP3_SERVER, dovecot()->server());
            w.Type(IDC_USER, "alice");
            w.Type(IDC_PASSWORD, options.password);
            // The options too, which the window remembers.
            if (w.IsChecked(IDC_DELETE_ON_SERVER) != options.deleteOnServer)
                w.Click(IDC_DELETE_ON_SERVER);
            if (w.IsChecked(IDC_APOP) != options.apop) w.Click(IDC_APOP);
            w.Click(IDC_RECEIVE);
            status = w.Text(IDC_RECV_STATUS);
            w.PressEscape();
        });
        CRecvDlg dlg;
        dlg.DoModal();
        return status;
    }

    headless::Session session{res::Program()};
    ProgramFiles files;
};

TEST_F(ReceiveFromDovecot, EmptyMailbox) {
    EXPECT_EQ(Receive({}), "着信ﾒｰﾙはありません");
    EXPECT_FALSE(std::filesystem::exists(ProgramFiles::Log()));
    EXPECT_THAT(ReadFileBytes(ProgramFiles::SetupIni()), HasSubstr("pass=secret1"));
}

TEST_F(ReceiveFromDovecot, ThreeMailsKeptOnTheServer) {
    DeliverMails(3);
    EXPECT_EQ(Receive({}), "3通のﾒｰﾙを受信しました");
    EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), LogRecord(1) + LogRecord(2) + LogRecord(3));
    EXPECT_EQ(dovecot()->CountWaiting("alice"), 3);
    EXPECT_TRUE(ProgramFiles::SavedMailFiles().empty());
}

TEST_F(ReceiveFromDovecot, ThreeMailsDeletedOnTheServer) {
    DeliverMails(3);
    EXPECT_EQ(Receive({.deleteOnServer = true}), "3通のﾒｰﾙを受信しました");
    EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), LogRecord(1) + LogRecord(2) + LogRecord(3));
    EXPECT_EQ(dovecot()->CountWaiting("alice"), 0);
    EXPECT_TRUE(ProgramFiles::SavedMailFiles().empty());
}

TEST_F(ReceiveFromDovecot, Apop) {
    DeliverMails(1);
    EXPECT_EQ(Receive({.apop = true}), "1通のﾒｰﾙを受信しました");
    EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), LogRecord(1));
    EXPECT_THAT(ReadFileBytes(ProgramFiles::SetupIni()), HasSubstr("pass=secret1\r\n"));
}

TEST_F(ReceiveFromDovecot, WrongPassword) {
    DeliverMails(1);
    EXPECT_EQ(Receive({.password = "wrong"}), "ﾊﾟｽﾜｰﾄﾞが不正です");
    EXPECT_EQ(Receive({.password = "wrong", .apop = true}), "認証に失敗しました");
    EXPECT_FALSE(std::filesystem::exists(ProgramFiles::Log()));
    EXPECT_EQ(dovecot()->CountWaiting("alice"), 1);
}

TEST_F(ReceiveFromDovecot, ServerNotReachable) {
    headless::OnOpen(IDD_RECV, [](headless::Window& w) {
        w.Type(IDC_POP3_SERVER, "127.0.0.1:" + std::to_string(testservers::FreePort()));
        w.Click(IDC_RECEIVE);
        EXPECT_EQ(w.Text(IDC_RECV_STATUS), "ｻｰﾊﾞｰに接続できませんでした");
        w.PressEscape();
    });
    CRecvDlg dlg;
    dlg.DoModal();
}

// The log becomes unusable after the first record: the run stops there, the mail it could
// not log stays in its saved file, and the server keeps all three mails, even the one
// already logged. The next run, with the log usable again, brings the other two and deletes
// all three: each mail is in a log once.
TEST_F(ReceiveFromDovecot, LogUnwritableMidRunLosesNoMail) {
    DeliverMails(3);
    const std::string firstLog = ProgramFiles::Log() + ".first";
    beforeRetrieve = [&](const char* command) {
        if (std::string(command) != "SAVD 2") return;
        std::filesystem::rename(ProgramFiles::Log(), firstLog);
        std::filesystem::create_directory(ProgramFiles::Log());
    };
    EXPECT_EQ(Receive({.deleteOnServer = true}),
              "2通目をﾛｸﾞに書けず中断しました。ﾒｰﾙはｻｰﾊﾞｰに残しました");
    EXPECT_EQ(ReadFileBytes(firstLog), LogRecord(1));
    const std::vector<std::string> kept = ProgramFiles::SavedMailFiles();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFileBytes(kept[0]), japanese_mail::Message(2));
    EXPECT_EQ(dovecot()->CountWaiting("alice"), 3);

    beforeRetrieve = nullptr;
    std::filesystem::remove(ProgramFiles::Log());
    std::filesystem::remove(firstLog);
    EXPECT_EQ(Receive({.deleteOnServer = true}), "2通のﾒｰﾙを受信しました");
    EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), LogRecord(2) + LogRecord(3));
    EXPECT_EQ(dovecot()->CountWaiting("alice"), 0);
}

}  // namespace
