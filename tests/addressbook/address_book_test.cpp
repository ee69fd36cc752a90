/*
 * Tests the text form of an address entry and its storage in setup.ini. ParseEntryText splits the
 * text into name and address under a NameRule, and FormatEntryText rebuilds it. LoadAddressBook
 * reads the address section given a capacity, and SaveEntryTexts rewrites its slots. The file
 * tests use a setup.ini beside the test program that is removed before and after each test.
 */
#include "addressbook/address_book.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings_file.h"
#include "test_files.h"

namespace {

using Entry = AddressEntry;
// The cases show how the two rules differ: EmptyName leaves a bare address nameless, and
// LocalPartName takes the text before "@" as its name.
constexpr NameRule kEmpty = NameRule::EmptyName;
constexpr NameRule kLocal = NameRule::LocalPartName;

TEST(ParseEntryText, AcceptsAndSplitsAsStored) {
    struct Case {
        const char* text;
        NameRule rule;
        std::optional<Entry> entry;
    } cases[] = {
        {"", kLocal, std::nullopt},
        {"no at sign", kLocal, std::nullopt},
        {"山田\x81\x40太郎", kLocal, std::nullopt},  // 0x40 only as a second byte
        {"taro@ex.jp", kEmpty, Entry{"", "taro@ex.jp"}},
        {"taro@ex.jp", kLocal, Entry{"taro", "taro@ex.jp"}},
        {"ソ表@ex.jp", kLocal, Entry{"ソ表", "ソ表@ex.jp"}},
        {"@ex.jp", kLocal, Entry{"", "@ex.jp"}},
        {"<a@b.jp>", kLocal, Entry{"", "a@b.jp"}},
        {"Taro<a@b.jp", kEmpty, Entry{"Taro", "a@b.jp"}},
        {"Taro<a@b.jp>>", kEmpty, Entry{"Taro", "a@b.jp"}},
        {"Taro<a@b.jp>x", kEmpty, Entry{"Taro", "a@b.jp>x"}},
        {"T@ro<abc>", kEmpty, Entry{"T@ro", "abc"}},
        {"A<B<c@d.jp>", kLocal, Entry{"A", "B<c@d.jp"}},
        {" 山田 < ソ@ex.jp> ", kLocal, Entry{" 山田 ", " ソ@ex.jp> "}},
    };
    // The text splits at the first "<", and trailing ">" characters are dropped only when they end
    // the text. A text without "<" must contain "@", and spaces are kept as typed.
    for (const Case& c : cases) EXPECT_EQ(ParseEntryText(c.text, c.rule), c.entry) << c.text;
}

TEST(FormatEntryText, NameAndAngleBracketsOrBareAddress) {
    EXPECT_EQ(FormatEntryText({"山田", "taro@ex.jp"}), "山田<taro@ex.jp>");
    EXPECT_EQ(FormatEntryText({"", "taro@ex.jp"}), "taro@ex.jp");
}

// Loads and saves work on setup.ini beside the test program.
class AddressBookFile : public ::testing::Test {
protected:
    // filesystem::remove on a missing file returns false rather than throwing, so each test starts
    // without the file.
    void SetUp() override { std::filesystem::remove(path); }
    void TearDown() override { std::filesystem::remove(path); }
    std::string path = ModuleFilePath("setup.ini");
};

TEST_F(AddressBookFile, MissingFileOrSectionLoadsEmpty) {
    EXPECT_TRUE(LoadAddressBook(520, kLocal).empty());
    WriteFileBytes(path, "[setup]\r\nserver=smtp\r\n");
    EXPECT_TRUE(LoadAddressBook(260, kEmpty).empty());
}

TEST_F(AddressBookFile, LoadSkipsEmptyAndForeignSlots) {
    WriteFileBytes(path,
                   "[address]\r\n7=Hanako<h@ex.jp>\r\n3=taro@ex.jp\r\n5=no address\r\n6=\r\n");
    // Entries come in slot order, 3 before 7, whatever the file order; slot 5 has no "@" and slot
    // 6 is empty.
    EXPECT_EQ(LoadAddressBook(520, kLocal),
              (std::vector<Entry>{{"taro", "taro@ex.jp"}, {"Hanako", "h@ex.jp"}}));
    EXPECT_EQ(LoadAddressBook(260, kEmpty),
              (std::vector<Entry>{{"", "taro@ex.jp"}, {"Hanako", "h@ex.jp"}}));
}

TEST_F(AddressBookFile, SlotIsJudgedOnWhatTheCapacityHolds) {
    // The text is 270 + 8 = 278 characters, within 520 but not 260, and at 260 the slot is skipped
    // instead of cut.
    const std::string text = std::string(270, 'n') + "<a@b.jp>";
    WriteFileBytes(path, "[address]\r\n0=" + text + "\r\n");
    EXPECT_TRUE(LoadAddressBook(260, kEmpty).empty());
    EXPECT_EQ(LoadAddressBook(520, kEmpty),
              (std::vector<Entry>{{std::string(270, 'n'), "a@b.jp"}}));
}

// Stores the entries as the address book window stores edited ones.
void SaveAddressBook(const std::vector<Entry>& entries) {
    std::vector<std::string> texts;
    for (const Entry& entry : entries) texts.push_back(FormatEntryText(entry));
    SaveEntryTexts(texts);
}

TEST_F(AddressBookFile, SaveClosesGapsAndEmptiesOnlySlotsThatHeldText) {
    WriteFileBytes(path,
                   "[setup]\r\nserver=smtp\r\n[address]\r\n3=taro@ex.jp\r\n"
                   "5=no address\r\n7=Hanako<h@ex.jp>\r\n");
    // The slots that held text (3, 5 and 7) are emptied, and the entries are appended as slots 0
    // and 1.
    SaveAddressBook(LoadAddressBook(520, kLocal));
    EXPECT_EQ(ReadFileBytes(path),
              "[setup]\r\nserver=smtp\r\n[address]\r\n3=\r\n5=\r\n7=\r\n"
              "0=taro<taro@ex.jp>\r\n1=Hanako<h@ex.jp>\r\n");
    EXPECT_EQ(LoadAddressBook(260, kEmpty),
              (std::vector<Entry>{{"taro", "taro@ex.jp"}, {"Hanako", "h@ex.jp"}}));

    // Saving again changes nothing; saving an empty list empties the two slots.
    SaveAddressBook(LoadAddressBook(520, kLocal));
    // The second save leaves slots 0 and 1 filled, and the empty save empties them while keeping
    // their keys.
    SaveAddressBook({});
    EXPECT_EQ(ReadFileBytes(path),
              "[setup]\r\nserver=smtp\r\n[address]\r\n3=\r\n5=\r\n7=\r\n0=\r\n1=\r\n");
}

TEST_F(AddressBookFile, SaveOfEmptyListIntoEmptySectionWritesNothing) {
    SaveAddressBook({});
    // No file is created for an empty list, and an existing file with no text keeps its bytes and
    // LF endings.
    EXPECT_FALSE(std::filesystem::exists(path));
    WriteFileBytes(path, "[address]\n0=\n");
    SaveAddressBook({});
    EXPECT_EQ(ReadFileBytes(path), "[address]\n0=\n");
}

TEST_F(AddressBookFile, LongEntryIsStoredWhole) {
    const Entry entry{std::string(400, 'n'), "a@b.jp"};
    SaveAddressBook({entry});
    EXPECT_EQ(LoadAddressBook(520, kLocal), std::vector<Entry>{entry});
}

}  // namespace
