/*
 * Tests how a recipient line is cut into To, Cc and Bcc lists and how the lists are joined again.
 * ParseRecipientLine splits the line at commas and assigns each token to a list by the word before
 * its colon. Each list is a string in which every entry is led by a tab. RecipientArgument joins
 * the lists into one tab-separated argument, with "cc" and "bcc" as words of their own before
 * their entries. FormatRecipientLine goes the other way, and LogAddressList turns a list into
 * indented log lines.
 */
#include "recipients/recipient_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One parse's expected result: each list as tab-led entries (an empty string when it has none) and
// the joined argument.
struct Case {
    const char* line;
    const char *to, *cc, *bcc;
    const char* argument;
};

// Parses the line once and checks all three lists and the argument built from them; the line is
// streamed with each failure so the broken case can be told apart.
void ExpectParse(const Case& c) {
    const RecipientLists lists = ParseRecipientLine(c.line);
    EXPECT_EQ(lists.to, c.to) << c.line;
    EXPECT_EQ(lists.cc, c.cc) << c.line;
    EXPECT_EQ(lists.bcc, c.bcc) << c.line;
    EXPECT_EQ(RecipientArgument(lists), c.argument) << c.line;
}

TEST(RecipientLine, PickerLineSplitsIntoToCcAndBcc) {
    // To entries carry no marker word in the argument; Cc and Bcc entries follow their own "cc" or
    // "bcc" word, so a To-only line's argument is just its entries.
    const Case cases[] = {
        {"A<a@x.jp> , B<b@x.jp> , cc:C<c@x.jp> , bcc:D<d@x.jp>", "\tA<a@x.jp>\tB<b@x.jp>",
         "\tC<c@x.jp>", "\tD<d@x.jp>", "A<a@x.jp>\tB<b@x.jp>\tcc\tC<c@x.jp>\tbcc\tD<d@x.jp>"},
        {"cc:C<c@x.jp>", "", "\tC<c@x.jp>", "", "cc\tC<c@x.jp>"},
        {"bcc:d@x.jp", "", "", "\td@x.jp", "bcc\td@x.jp"},
        {"山田<taro@x.jp>", "\t山田<taro@x.jp>", "", "", "山田<taro@x.jp>"},
    };
    for (const Case& c : cases) ExpectParse(c);
}

// A comma with no blanks around it splits too; trimming before a comma must not cut into a
// double-byte character.
TEST(RecipientLine, OnlyABlankBeforeACommaIsDropped) {
    const Case cases[] = {
        {"bob@localhost,carol@localhost", "\tbob@localhost\tcarol@localhost", "", "",
         "bob@localhost\tcarol@localhost"},
        {"山田<ソ@x.jp>,b@x.jp", "\t山田<ソ@x.jp>\tb@x.jp", "", "", "山田<ソ@x.jp>\tb@x.jp"},
        // A double-byte character before the comma stays whole.
        {"a@xソ,b", "\ta@xソ\tb", "", "", "a@xソ\tb"},
        // The picker's " , " and a tab before the comma go with the separator.
        {"a@x.jp , b@x.jp\t,c", "\ta@x.jp\tb@x.jp\tc", "", "", "a@x.jp\tb@x.jp\tc"},
    };
    for (const Case& c : cases) ExpectParse(c);
}

TEST(RecipientLine, TheLineThePickerWritesParsesBackIntoItsLists) {
    const std::vector<std::string> to{"A<a@x.jp>", "山田<ソ@x.jp>"}, cc{"C<c@x.jp>"}, bcc{"d@x.jp"};
    const std::string line = FormatRecipientLine(to, cc, bcc);
    EXPECT_EQ(line, "A<a@x.jp> , 山田<ソ@x.jp> , cc:C<c@x.jp> , bcc:d@x.jp");
    const RecipientLists lists = ParseRecipientLine(line);
    EXPECT_EQ(lists.to, "\tA<a@x.jp>\t山田<ソ@x.jp>");
    EXPECT_EQ(lists.cc, "\tC<c@x.jp>");
    EXPECT_EQ(lists.bcc, "\td@x.jp");
    EXPECT_EQ(FormatRecipientLine({}, cc, {}), "cc:C<c@x.jp>");
    EXPECT_EQ(FormatRecipientLine({}, {}, {}), "");
}

TEST(RecipientLine, EmptyTokensStayInsideListsButNotAtTheStartOfTheArgument) {
    const Case cases[] = {
        {",a@x.jp", "\t\ta@x.jp", "", "", "a@x.jp"},
        {"a , , b@x.jp", "\ta\t\tb@x.jp", "", "", "a\t\tb@x.jp"},
        {"cc: , cc:c@x.jp", "", "\t\tc@x.jp", "", "cc\t\tc@x.jp"},
        {"a@x.jp , bcc: , bcc:d@x.jp", "\ta@x.jp", "", "\t\td@x.jp", "a@x.jp\tbcc\t\td@x.jp"},
    };
    for (const Case& c : cases) ExpectParse(c);
}

// "xto" lands in To and "bcc cc" in Bcc, so a list word is found anywhere before the colon and
// "bcc" wins over the "cc" it contains; a prefix with no list word drops the whole token.
TEST(RecipientLine, PrefixIsMatchedBySubstringAfterLowerCasing) {
    const Case cases[] = {
        {"TO:a , Cc:b , BCC:c , xto:d , bcc cc:e", "\ta\td", "\tb", "\tc\te",
         "a\td\tcc\tb\tbcc\tc\te"},
        {"ＴＯ:a", "", "", "", ""},  // full-width letters are not the word "to"
        {"memo:a@x.jp", "", "", "", ""},
        // ツ is 0x83 0x63: its second byte is 'c', yet "ツc" holds no "cc".
        {"\x83\x63"
         "c:a@x.jp",
         "", "", "", ""},
    };
    for (const Case& c : cases) ExpectParse(c);
}

// Tab, blank, CR, LF, VT and FF are cut from both ends, but the two-byte sequences around the
// address stay; a Cc token of blanks alone still yields an empty entry, so the argument ends
// "cc\t".
TEST(RecipientLine, AddressIsTrimmedOfSingleByteWhiteSpaceOnly) {
    const Case cases[] = {
        {"to:\t a@x.jp \r\n\v\f", "\ta@x.jp", "", "", "a@x.jp"},
        {"\x81\x40"
         "a@x.jp\x81\x40",
         "\t\x81\x40"
         "a@x.jp\x81\x40",
         "", "",
         "\x81\x40"
         "a@x.jp\x81\x40"},
        {"cc:   ", "", "\t", "", "cc\t"},
    };
    for (const Case& c : cases) ExpectParse(c);
}

// The first tab is dropped and each later tab becomes a newline plus ten blanks; leading empty
// entries vanish as in the argument, inner ones keep an empty indented line, and "" stays "".
TEST(LogAddressList, OneAddressPerIndentedLine) {
    EXPECT_EQ(LogAddressList("\ta@x.jp"), "a@x.jp");
    EXPECT_EQ(LogAddressList("\t\ta@x.jp\tb@x.jp"), "a@x.jp\n          b@x.jp");
    EXPECT_EQ(LogAddressList("\ta\t\tb"), "a\n          \n          b");
    EXPECT_EQ(LogAddressList(""), "");
}

}  // namespace
