// The settings dialog: shows server, sender and the optional SMTP login from setup.ini,
// stores them as typed on OK.
#include "setup/setup_dlg.h"

#include <gmock/gmock.h>

#include "framework/resources.h"
#include "platform/executable_path.h"
#include "send_fixture.h"

namespace {

using SetupDialogTest = SendWindowTest;

// The "<absent>" default tells a missing key from an empty one.
std::string Stored(const char* key) {
    char value[1000];
    ReadSetting("setup.ini", "setup", key, "<absent>", value, sizeof value);
    return value;
}

// With no file, both boxes open empty and focus is on the server box. Enter acts as OK.
TEST_F(SetupDialogTest, OkWithoutAFileStoresBothKeysEmpty) {
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        EXPECT_EQ(w.Text(IDC_SERVER), "");
        EXPECT_EQ(w.Text(IDC_FROM), "");
        EXPECT_EQ(w.Focused(), IDC_SERVER);
        w.PressEnter();
    });
    CSetupDlg setup;
    EXPECT_EQ(setup.DoModal(), IDOK);
    // Server comes before from, with CRLF endings. With no login stored and both login boxes
    // empty, no login keys are written.
    EXPECT_EQ(SetupFile(), "[setup]\r\nserver=\r\nfrom=\r\n");
}

// What is typed is stored without checks. Validity is judged only when sending.
TEST_F(SetupDialogTest, ShowsStoredValuesAndStoresWhatIsTypedUnchecked) {
    Store("server", "smtp.example.jp");
    Store("from", "me@example.jp");
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        EXPECT_EQ(w.Text(IDC_SERVER), "smtp.example.jp");
        EXPECT_EQ(w.Text(IDC_FROM), "me@example.jp");
        w.ClearText(IDC_SERVER);
        w.Type(IDC_SERVER, "127.0.0.1:2525");
        w.ClearText(IDC_FROM);
        w.Type(IDC_FROM, "携帯アドレス");  // no at-sign: the send refuses it later
        w.Click(IDOK);
    });
    CSetupDlg setup;
    setup.DoModal();
    EXPECT_EQ(Stored("server"), "127.0.0.1:2525");
    EXPECT_EQ(Stored("from"), "携帯アドレス");
}

TEST_F(SetupDialogTest, OkThatCannotStoreSaysSoNamingTheFileAndKeepsWhatWasTyped) {
    // A folder in the file's place: no save can replace it.
    std::filesystem::create_directory(ModuleFilePath("setup.ini"));
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        w.Type(IDC_SERVER, "smtp.example.jp");
        w.PressEnter();
        // A failed save leaves the dialog open with what was typed still there, so the user can
        // try again or cancel.
        EXPECT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Text(IDC_SERVER), "smtp.example.jp");
        w.Click(IDCANCEL);
    });
    CSetupDlg setup;
    EXPECT_EQ(setup.DoModal(), IDCANCEL);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    // The message names the full path of the file that could not be written.
    EXPECT_EQ(headless::MessageBoxes()[0].text,
              "設定を保存できませんでした。\n" + PathText(ModuleFilePath("setup.ini")));
    EXPECT_EQ(headless::MessageBoxes()[0].icon, fw::MessageIcon::Warning);
}

TEST_F(SetupDialogTest, CancelWritesNothing) {
    Store("server", "smtp.example.jp");
    const std::string before = SetupFile();
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        w.Type(IDC_SERVER, "x");
        w.Type(IDC_FROM, "y@example.jp");
        w.Click(IDCANCEL);
    });
    CSetupDlg setup;
    EXPECT_EQ(setup.DoModal(), IDCANCEL);
    EXPECT_EQ(SetupFile(), before);
}

// A 300-character stored server opens cut short. OK then stores the cut value of 259 characters.
TEST_F(SetupDialogTest, LongStoredValueOpensCutAndOkStoresTheCutValue) {
    Store("server", std::string(300, 's'));
    Store("from", "me@example.jp");
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) { w.Click(IDOK); });
    CSetupDlg setup;
    setup.DoModal();
    EXPECT_EQ(Stored("server"), std::string(259, 's'));
}

// Login values show from the file and are written back on OK.
TEST_F(SetupDialogTest, LoginFieldsShowStoreAndClearTheLoginKeys) {
    Store("smtpuser", "me");
    Store("smtppass", "old secret");
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        EXPECT_EQ(w.Text(IDC_SMTP_USER), "me");
        EXPECT_EQ(w.Text(IDC_SMTP_PASSWORD), "old secret");
        w.ClearText(IDC_SMTP_PASSWORD);
        w.Type(IDC_SMTP_PASSWORD, "new secret");
        w.Click(IDOK);
    });
    CSetupDlg first;
    first.DoModal();
    EXPECT_EQ(Stored("smtpuser"), "me");
    EXPECT_EQ(Stored("smtppass"), "new secret");

    // Emptied boxes empty the keys, so no login is tried any more.
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        // Emptying both boxes writes empty keys, not absent ones: Stored returns "" rather than
        // "<absent>".
        w.ClearText(IDC_SMTP_USER);
        w.ClearText(IDC_SMTP_PASSWORD);
        w.Click(IDOK);
    });
    CSetupDlg second;
    second.DoModal();
    EXPECT_EQ(Stored("smtpuser"), "");
    EXPECT_EQ(Stored("smtppass"), "");
}

// Checks the template's password style, then presses Tab five times from the server box and
// records where focus lands each time.
TEST_F(SetupDialogTest, PasswordBoxIsMaskedAndTabsFollowTheBoxesDownwards) {
    const fw::DialogTemplate* layout = fw::FindDialog(IDD_SETUP);
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->Control(IDC_SMTP_PASSWORD)->Has(fw::Password));
    EXPECT_FALSE(layout->Control(IDC_SMTP_USER)->Has(fw::Password));
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        int order[5] = {};
        for (int& id : order) {
            w.PressTab();
            id = w.Focused();
        }
        // From the first box, where the dialog opens.
        EXPECT_THAT(order, ::testing::ElementsAre(IDC_FROM, IDC_SMTP_USER, IDC_SMTP_PASSWORD, IDOK,
                                                  IDCANCEL));
        w.Click(IDCANCEL);
    });
    CSetupDlg setup;
    setup.DoModal();
}

}  // namespace
