// A user fills the address book, builds a destination line in the picker and sends to it;
// the SMTP server must see the blind copy in the envelope only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop.h"
#include "test_servers.h"
#include "text/sjis.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Literals here are UTF-8; setup.ini holds Shift-JIS.
std::string ReadSetupIni(const std::string& folder) {
    return sjis::ToUtf8(testservers::ReadFile(folder + "/setup.ini"));
}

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
        std::ofstream(folder.Path() + "/setup.ini")
            << "[setup]\r\nserver=" << smtp->server() << "\r\nfrom=me@localhost\r\n";
        fs::create_directories(SCREENSHOT_DIR);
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

    // Add in the address book window: the entry editor opens empty, and OK by Enter.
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

    Desktop desktop;
    TempDir folder;
    std::unique_ptr<testservers::Dovecot> pop3;
    std::unique_ptr<testservers::Smtpd> smtp;
};

TEST_F(AddressBookEndToEnd, EntriesAddedThenPickedIntoToAndBccAreSentToBoth) {
    Process program = desktop.Start({folder.Path() + "/mirunero"}, "/");
    const std::string compose = FocusWindow("ミルネロ");
    ASSERT_FALSE(compose.empty());

    // Tools > Address book; two entries, each put at the top; OK saves them.
    ASSERT_TRUE(desktop.Key("alt+t"));
    ASSERT_TRUE(desktop.Key("a"));
    const std::string addressBook = FocusWindow("ｱﾄﾞﾚｽ帳");
    ASSERT_FALSE(addressBook.empty());
    AddEntry(addressBook, "山田有栖", "alice@localhost", true);
    AddEntry(addressBook, "Bob", "BOB@localhost");
    Screenshot(addressBook, "address-book");
    ASSERT_TRUE(desktop.Focus(addressBook));
    ASSERT_TRUE(desktop.Key("Return"));
    ASSERT_TRUE(desktop.WaitForWindowGone("ｱﾄﾞﾚｽ帳"));
    EXPECT_NE(ReadSetupIni(folder.Path())
                  .find("[address]\r\n0=Bob<bob@localhost>\r\n1=山田有栖<alice@localhost>\r\n"),
              std::string::npos)
        << ReadSetupIni(folder.Path());

    // The picker: a double-click sends the second row (山田有栖) to To, the Bcc button
    // takes the remaining one; Enter builds the line.
    ASSERT_TRUE(desktop.Focus(compose));
    ASSERT_TRUE(desktop.Key("alt+o"));
    const std::string picker = FocusWindow("宛先");
    ASSERT_FALSE(picker.empty());
    // The source list starts 3,4 dialog units in (5,7 pixels); its header is about 25
    // pixels high and each row about 17.
    ASSERT_TRUE(desktop.Click(picker, 30, 7 + 25 + 17 + 8, 2));
    ASSERT_TRUE(desktop.Click(picker, 30, 7 + 25 + 8));
    ASSERT_TRUE(desktop.Key("alt+b"));
    Screenshot(picker, "recipients");
    ASSERT_TRUE(desktop.Key("Return"));
    ASSERT_TRUE(desktop.WaitForWindowGone("宛先"));

    // Subject and body after the destination box, then Send and Yes.
    ASSERT_TRUE(desktop.Focus(compose));
    ASSERT_TRUE(desktop.Key("Tab"));
    ASSERT_TRUE(desktop.Type("picked"));
    ASSERT_TRUE(desktop.Key("Tab"));
    ASSERT_TRUE(desktop.Type("hello"));
    Screenshot(compose, "compose-with-picked-line");
    ASSERT_TRUE(desktop.Key("alt+p"));
    FocusWindow("送信の確認");
    ASSERT_TRUE(desktop.Key("Return"));

    const auto alice = smtp->WaitForDelivery("alice", 1, 10000);
    const auto bob = smtp->WaitForDelivery("bob", 1, 10000);
    ASSERT_EQ(alice.size(), 1u);
    ASSERT_EQ(bob.size(), 1u);
    EXPECT_EQ(alice[0].envelopeTo, "alice@localhost");
    EXPECT_EQ(bob[0].envelopeTo, "bob@localhost");
    // One message for both: the To header names alice; bob appears nowhere in it.
    EXPECT_EQ(alice[0].message, bob[0].message);
    const std::string& message = alice[0].message;
    const std::size_t to = message.find("\nTo: ");
    ASSERT_NE(to, std::string::npos) << message;
    EXPECT_NE(message.find("alice@localhost", to), std::string::npos) << message;
    EXPECT_EQ(message.find("bob"), std::string::npos) << message;
    EXPECT_EQ(message.find("Bcc"), std::string::npos) << message;

    // The destination box held the picker's line: the send stored it as the last one.
    EXPECT_NE(ReadSetupIni(folder.Path())
                  .find("\r\nto=山田有栖<alice@localhost> , bcc:Bob<bob@localhost>\r\n"),
              std::string::npos)
        << ReadSetupIni(folder.Path());

    ASSERT_TRUE(desktop.Focus(compose));
    ASSERT_TRUE(desktop.Key("Escape"));
    EXPECT_TRUE(program.WaitExit(10s));
}

}  // namespace
