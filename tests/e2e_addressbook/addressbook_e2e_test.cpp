// A user edits the address book and builds destination lines in the picker, then sends to
// them: the SMTP server must see every recipient in the envelope and the blind copy nowhere
// else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop.h"
#include "test_servers.h"
#include "text/sjis.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Pixel positions of list rows: the lists start a few dialog units in, below a header of
// about 25 pixels, and each row is about 17 high.
constexpr int kRowHeight = 17;
constexpr int kAddressBookFirstRowY = 16 + 25 + 8;
constexpr int kPickerFirstRowY = 7 + 25 + 8;

class AddressBookEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start";
        pop3 = testservers::Dovecot::Start({{"alice", "secret1"}, {"bob", "secret2"}});
        ASSERT_TRUE(pop3);
        smtp = testservers::Smtpd::Start(*pop3);
        ASSERT_TRUE(smtp);
        for (const char* file : {"mirunero", "mirunero-logview"}) {
            fs::copy_file(fs::path(MIRUNERO_BIN_DIR) / file, fs::path(folder.Path()) / file);
        }
        fs::create_directories(SCREENSHOT_DIR);
    }

    // The program with a setup.ini that names the test SMTP server, and these address lines
    // (UTF-8 here, Shift-JIS in the file, unless given as Shift-JIS); returns the compose
    // window.
    std::string StartProgram(const std::string& addressLines = "", bool shiftJis = false) {
        const std::string lines = shiftJis ? addressLines : sjis::FromUtf8(addressLines);
        std::ofstream(folder.Path() + "/setup.ini")
            << "[setup]\r\nserver=" << smtp->server() << "\r\nfrom=me@localhost\r\n"
            << (addressLines.empty() ? "" : "[address]\r\n" + lines);
        program.emplace(desktop.Start({folder.Path() + "/mirunero"}, "/"));
        return FocusWindow("ミルネロ");
    }

    std::string StoredSetupIni() const {
        return sjis::ToUtf8(ReadFileBytes(folder.Path() + "/setup.ini"));
    }

    // The window with exactly this title, focused.
    std::string FocusWindow(const std::string& title) {
        const auto window = desktop.WaitForWindow(title);
        EXPECT_TRUE(window) << "no window " << title;
        if (!window) return {};
        EXPECT_TRUE(desktop.Focus(*window));
        return *window;
    }

    void Screenshot(const std::string& window, const std::string& name) {
        const CommandResult shot = RunCommand(
            {"import", "-window", window, std::string(SCREENSHOT_DIR) + "/" + name + ".png"},
            desktop.Display(), 20s);
        EXPECT_TRUE(shot.finished && shot.status == 0) << name;
    }

    // A click on a list row; with Ctrl held it adds the row to the selection. Without
    // --sync, which waits for the pointer to move: forever when it is already there.
    void ClickRow(const std::string& window, int firstRowY, int row, bool ctrl = false,
                  int x = 40) {
        std::vector<std::string> command = {
            "xdotool", "mousemove",       "--window",
            window,    std::to_string(x), std::to_string(firstRowY + kRowHeight * row)};
        if (ctrl) command.insert(command.end(), {"keydown", "ctrl"});
        command.insert(command.end(), {"click", "1"});
        if (ctrl) command.insert(command.end(), {"keyup", "ctrl"});
        const CommandResult r = RunCommand(command, desktop.Display());
        EXPECT_TRUE(r.finished && r.status == 0);
    }

    std::string OpenAddressBook(const std::string& compose) {
        EXPECT_TRUE(desktop.Focus(compose));
        EXPECT_TRUE(desktop.Key("alt+t"));
        EXPECT_TRUE(desktop.Key("a"));
        return FocusWindow("ｱﾄﾞﾚｽ帳");
    }

    // Add in the address book window: the entry editor opens empty; Enter is its OK.
    void AddEntry(const std::string& addressBook, const std::string& name,
                  const std::string& address, bool screenshot = false) {
        ASSERT_TRUE(desktop.Focus(addressBook));
        ASSERT_TRUE(desktop.Key("alt+a"));
        const std::string editor = FocusWindow("追加");
        ASSERT_FALSE(editor.empty());
        ASSERT_TRUE(desktop.Type(name));
        ASSERT_TRUE(desktop.Key("Tab"));
        ASSERT_TRUE(desktop.Type(address));
        if (screenshot) Screenshot(editor, "address-edit");
        ASSERT_TRUE(desktop.Key("Return"));
        ASSERT_TRUE(desktop.WaitForWindowGone("追加"));
    }

    // Enter in a window that closes by it.
    void Confirm(const std::string& window, const std::string& title) {
        ASSERT_TRUE(desktop.Focus(window));
        ASSERT_TRUE(desktop.Key("Return"));
        ASSERT_TRUE(desktop.WaitForWindowGone(title));
    }

    // Subject and body after the destination box, then Send and Yes to its question.
    void Send(const std::string& compose, const std::string& screenshot = "") {
        ASSERT_TRUE(desktop.Focus(compose));
        ASSERT_TRUE(desktop.Key("Tab"));
        ASSERT_TRUE(desktop.Type("picked"));
        ASSERT_TRUE(desktop.Key("Tab"));
        ASSERT_TRUE(desktop.Type("hello"));
        if (!screenshot.empty()) Screenshot(compose, screenshot);
        ASSERT_TRUE(desktop.Key("alt+p"));
        const std::string question = FocusWindow("送信の確認");
        ASSERT_FALSE(question.empty());
        Confirm(question, "送信の確認");
    }

    // Both test users received the one message; returns it.
    std::string DeliveredToAliceAndBob() {
        const auto alice = smtp->WaitForDelivery("alice", 1, 10000);
        const auto bob = smtp->WaitForDelivery("bob", 1, 10000);
        EXPECT_EQ(alice.size(), 1u);
        EXPECT_EQ(bob.size(), 1u);
        if (alice.size() != 1 || bob.size() != 1) return {};
        EXPECT_EQ(alice[0].envelopeTo, "alice@localhost");
        EXPECT_EQ(bob[0].envelopeTo, "bob@localhost");
        EXPECT_EQ(alice[0].message, bob[0].message);
        return alice[0].message;
    }

    void Quit(const std::string& compose) {
        ASSERT_TRUE(desktop.Focus(compose));
        ASSERT_TRUE(desktop.Key("Escape"));
        EXPECT_TRUE(program->WaitExit(10s));
    }

    Desktop desktop;
    TempDirectory folder;
    std::unique_ptr<testservers::Dovecot> pop3;
    std::unique_ptr<testservers::Smtpd> smtp;
    std::optional<Process> program;
};

// The header block of a message, with a line break in front of its first line.
std::string Headers(const std::string& message) {
    return "\n" + message.substr(0, message.find("\n\n") + 1);
}

TEST_F(AddressBookEndToEnd, EntriesAddedThenPickedIntoToAndBccAreSentToBoth) {
    const std::string compose = StartProgram();
    ASSERT_FALSE(compose.empty());

    // Two entries, each put at the top; OK saves them.
    const std::string addressBook = OpenAddressBook(compose);
    ASSERT_FALSE(addressBook.empty());
    AddEntry(addressBook, "山田有栖", "alice@localhost", true);
    AddEntry(addressBook, "Bob", "BOB@localhost");
    Screenshot(addressBook, "address-book");
    Confirm(addressBook, "ｱﾄﾞﾚｽ帳");
    EXPECT_NE(StoredSetupIni().find(
                  "[address]\r\n0=Bob<bob@localhost>\r\n1=山田有栖<alice@localhost>\r\n"),
              std::string::npos)
        << StoredSetupIni();

    // A double-click sends the second row to To; the Bcc button takes the remaining one.
    ASSERT_TRUE(desktop.Focus(compose));
    ASSERT_TRUE(desktop.Key("alt+o"));
    const std::string picker = FocusWindow("宛先");
    ASSERT_FALSE(picker.empty());
    ASSERT_TRUE(desktop.Click(picker, 40, kPickerFirstRowY + kRowHeight, 2));
    ClickRow(picker, kPickerFirstRowY, 0);
    ASSERT_TRUE(desktop.Key("alt+b"));
    Screenshot(picker, "recipients");
    Confirm(picker, "宛先");

    Send(compose, "compose-with-picked-line");
    const std::string message = DeliveredToAliceAndBob();
    EXPECT_NE(Headers(message).find("\nTo: "), std::string::npos) << message;
    EXPECT_NE(Headers(message).find("alice@localhost"), std::string::npos) << message;
    EXPECT_EQ(message.find("bob"), std::string::npos) << message;
    EXPECT_EQ(message.find("Bcc"), std::string::npos) << message;
    // The destination box held the picker's line: the send stored it as the last one.
    EXPECT_NE(
        StoredSetupIni().find("\r\nto=山田有栖<alice@localhost> , bcc:Bob<bob@localhost>\r\n"),
        std::string::npos)
        << StoredSetupIni();
    Quit(compose);
}

TEST_F(AddressBookEndToEnd, RowsSelectedTogetherAreDeletedAndAMovedEntryLeavesNothingSelected) {
    const std::string compose = StartProgram(
        "0=Alice<alice@localhost>\r\n1=x1<x1@ex.jp>\r\n2=Bob<bob@localhost>\r\n"
        "3=x3<x3@ex.jp>\r\n");
    ASSERT_FALSE(compose.empty());

    // Rows 1 and 3 go after one Yes; Bob then moves up above Alice.
    const std::string addressBook = OpenAddressBook(compose);
    ASSERT_FALSE(addressBook.empty());
    ClickRow(addressBook, kAddressBookFirstRowY, 1);
    ClickRow(addressBook, kAddressBookFirstRowY, 3, true);
    ASSERT_TRUE(desktop.Key("alt+d"));
    const std::string question = FocusWindow("データの削除");
    ASSERT_FALSE(question.empty());
    Confirm(question, "データの削除");
    ASSERT_TRUE(desktop.Focus(addressBook));
    ClickRow(addressBook, kAddressBookFirstRowY, 1);
    ASSERT_TRUE(desktop.Key("alt+u"));
    Confirm(addressBook, "ｱﾄﾞﾚｽ帳");
    EXPECT_NE(StoredSetupIni().find(
                  "[address]\r\n0=Bob<bob@localhost>\r\n1=Alice<alice@localhost>\r\n2=\r\n3=\r\n"),
              std::string::npos)
        << StoredSetupIni();

    // After Bob goes to To nothing is selected, so a second To press moves nobody.
    ASSERT_TRUE(desktop.Focus(compose));
    ASSERT_TRUE(desktop.Key("alt+o"));
    const std::string picker = FocusWindow("宛先");
    ASSERT_FALSE(picker.empty());
    ClickRow(picker, kPickerFirstRowY, 0);
    ASSERT_TRUE(desktop.Key("alt+t"));
    ASSERT_TRUE(desktop.Key("alt+t"));
    // Away from the first click, which would make the two a double-click.
    ClickRow(picker, kPickerFirstRowY, 0, false, 100);
    // Cancel shares the mnemonic C, so Alt+C only moves the focus to the Cc button.
    ASSERT_TRUE(desktop.Key("alt+c"));
    ASSERT_TRUE(desktop.Key("space"));
    Confirm(picker, "宛先");

    Send(compose);
    const std::string message = DeliveredToAliceAndBob();
    EXPECT_NE(Headers(message).find("\nCc: "), std::string::npos) << message;
    EXPECT_NE(StoredSetupIni().find("\r\nto=Bob<bob@localhost> , cc:Alice<alice@localhost>\r\n"),
              std::string::npos)
        << StoredSetupIni();
    Quit(compose);
}

// Entries the list cannot show exactly (a byte that is no character, an NEC duplicate) go
// back byte for byte when OK is pressed without touching them.
TEST_F(AddressBookEndToEnd, UntouchedEntriesAreStoredByteForByte) {
    const std::string lines = "0=\x82<a@b.jp>\r\n1=x\x87\x90<n@b.jp>\r\n2=Bob<bob@localhost>\r\n";
    const std::string compose = StartProgram(lines, true);
    ASSERT_FALSE(compose.empty());
    const std::string addressBook = OpenAddressBook(compose);
    ASSERT_FALSE(addressBook.empty());
    Confirm(addressBook, "ｱﾄﾞﾚｽ帳");
    const std::string stored = ReadFileBytes(folder.Path() + "/setup.ini");
    EXPECT_NE(stored.find("[address]\r\n" + lines), std::string::npos) << sjis::ToUtf8(stored);
    Quit(compose);
}

}  // namespace
