// The key table against the file users bring from earlier versions.
#include "settings/setup_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/profile.h"
#include "test_files.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Names match without regard to case, so two keys differing only in case would be one line.
TEST(SetupKeyTable, NamesAreDistinctLowerCaseAndStorableAndEveryDefaultFits) {
    EXPECT_NE(Lower(setup_key::kSettingsSection), Lower(setup_key::kAddressSection));
    std::set<std::pair<std::string, std::string>> seen;
    for (const SetupKey& key : setup_key::kAll) {
        EXPECT_EQ(key.name, Lower(key.name));
        EXPECT_TRUE(seen.insert({Lower(key.section), Lower(key.name)}).second) << key.name;
        // Stored and found again in a file of its own.
        const auto text = ReplaceProfileValue("", key.section, key.name, "v");
        ASSERT_TRUE(text) << key.name;
        EXPECT_EQ(FindProfileValue(*text, key.section, key.name), "v") << key.name;
        // Room for the default and, for a check box, for "1".
        EXPECT_GT(key.capacity, std::max<std::size_t>(std::strlen(key.fallback), 1)) << key.name;
    }
}

// setup.ini as an earlier version left it: CR LF, Shift-JIS, none of the later keys.
constexpr const char* kEarlierFile =
    "[setup]\r\n"
    "server=smtp.example.jp\r\n"
    "from=keitai@example.ne.jp\r\n"
    "to=友達<tomo@example.jp>,boss@example.jp\r\n"
    "pop3=pop.example.jp:110\r\n"
    "user=ユーザ\r\n"
    "pass=ﾊﾟｽﾜｰﾄﾞ\r\n"
    "[address]\r\n"
    "0=友達<tomo@example.jp>\r\n"
    "1=boss@example.jp\r\n";

class EarlierSetupIni : public ::testing::Test {
protected:
    void SetUp() override { WriteFileBytes(SettingsFilePath(), kEarlierFile); }
    void TearDown() override { std::filesystem::remove(SettingsFilePath()); }
};

// Every key reads what the earlier version stored, or its default where it stored nothing;
// storing each value back leaves the file byte for byte as it came.
TEST_F(EarlierSetupIni, EveryKeyReadsItsValueAndStoresItBackUnchanged) {
    const struct {
        const SetupKey& key;
        const char* value;
    } expected[] = {
        {setup_key::kServer, "smtp.example.jp"},
        {setup_key::kFrom, "keitai@example.ne.jp"},
        {setup_key::kTo, "友達<tomo@example.jp>,boss@example.jp"},
        {setup_key::kPop3, "pop.example.jp:110"},
        {setup_key::kUser, "ユーザ"},
        {setup_key::kPassword, "ﾊﾟｽﾜｰﾄﾞ"},
        {setup_key::kSmtpUser, ""},
        {setup_key::kSmtpPassword, ""},
        {setup_key::kDeleteOnServer, "0"},
        {setup_key::kApop, "0"},
        {setup_key::kNewOnly, "0"},
    };
    ASSERT_EQ(std::size(expected), std::size(setup_key::kAll));
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(ReadSetupKey(key), value) << key.name;
        if (IsSetupKeyStored(key)) {
            EXPECT_TRUE(WriteSetupKey(key, ReadSetupKey(key)));
        }
    }
    EXPECT_TRUE(WriteSetupKeys({{setup_key::kPop3, ReadSetupKey(setup_key::kPop3)},
                                {setup_key::kUser, ReadSetupKey(setup_key::kUser)},
                                {setup_key::kPassword, ReadSetupKey(setup_key::kPassword)}}));
    EXPECT_EQ(ReadFileBytes(SettingsFilePath()), kEarlierFile);
}

TEST_F(EarlierSetupIni, KeysOfTwoSectionsAreNotStoredAtOnce) {
    EXPECT_FALSE(WriteSetupKeys({{setup_key::kServer, "x"}, {{"other", "y", 8, ""}, "z"}}));
    EXPECT_EQ(ReadFileBytes(SettingsFilePath()), kEarlierFile);
}

}  // namespace
