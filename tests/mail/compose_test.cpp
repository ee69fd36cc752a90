// The message built for sending: recipients, headers, encodings, line ends. What we write is
// read back with Python's email package, which knows nothing of our code.
#include <fstream>
#include <ostream>
#include <random>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mail/compose.h"
#include "python_reader.h"
#include "test_servers.h"
#include "text/sjis.h"

namespace {

using mail::Address;
using testing::HasSubstr;
using testing::Not;

// Keeps only each address's mailbox, in order, so the cases compare lists without display names.
std::vector<std::string> Mailboxes(const std::vector<Address>& addresses) {
    std::vector<std::string> mailboxes;
    for (const Address& a : addresses) mailboxes.push_back(a.mailbox);
    return mailboxes;
}

// Each case is one tab-separated argument. Words before "cc" go to To, words after it to Cc, and
// words after "bcc" to Bcc. Empty fields between tabs add nothing: the fourth case gives To a@x
// and Cc c@x.
TEST(Recipients, SplitsByTheWordsCcAndBcc) {
    struct Case {
        std::string argument;
        std::vector<std::string> to, cc, bcc;
    };
    // Names in front of angle brackets, quoted or not, are dropped from the mailbox. An empty
    // argument gives three empty lists.
    const Case cases[] = {
        {"a@x\tb@x\tcc\tc@x\tbcc\td@x", {"a@x", "b@x"}, {"c@x"}, {"d@x"}},
        {"cc\tc@x", {}, {"c@x"}, {}},
        {"bcc\td@x", {}, {}, {"d@x"}},
        {"a@x\t\t\tcc\t\tc@x\t", {"a@x"}, {"c@x"}, {}},
        {"\xBE\xC8<a@x>\tcc\t\"Ann\" <c@x>", {"a@x"}, {"c@x"}, {}},
        {"", {}, {}, {}},
    };
    for (const Case& c : cases) {
        mail::Recipients r = mail::ParseRecipients(c.argument);
        EXPECT_EQ(Mailboxes(r.to), c.to) << c.argument;
        EXPECT_EQ(Mailboxes(r.cc), c.cc) << c.argument;
        EXPECT_EQ(Mailboxes(r.bcc), c.bcc) << c.argument;
    }
}

TEST(Recipients, DisplayNameAndAddress) {
    struct Case {
        std::string written, name, mailbox;
    };
    // The split happens at the last bracketed part, so "a<b> <c@x>" keeps "a<b>" as the name.
    // Surrounding blanks are trimmed, and the quotes around a quoted name are removed.
    const Case cases[] = {
        {"山田 太郎<taro@example.jp>", "山田 太郎", "taro@example.jp"},
        {"\"Taro, Y.\" <taro@example.jp>", "Taro, Y.", "taro@example.jp"},
        {" taro@example.jp ", "", "taro@example.jp"},
        {"<taro@example.jp>", "", "taro@example.jp"},
        {"a<b> <c@x>", "a<b>", "c@x"},
        // Taken whole, so that the check of the mailbox refuses it.
        {"a@x\r\n<evil@x>", "", "a@x\r\n<evil@x>"},
    };
    for (const Case& c : cases) {
        Address a = mail::SplitAddress(c.written);
        EXPECT_EQ(a.name, c.name) << c.written;
        EXPECT_EQ(a.mailbox, c.mailbox) << c.written;
    }
    // An empty result means the mailbox is accepted. Each refused case must give non-empty text:
    // empty, CR LF inside, a space, high bytes, a '>', or 255 characters.
    EXPECT_EQ(mail::MailboxProblem("taro@example.jp"), "");
    for (std::string bad :
         {std::string(), std::string("a@x\r\nRCPT TO:<b@x>"), std::string("a b@x"),
          std::string("\x82\xA0@x"), std::string("a>@x"), std::string(255, 'a')})
        EXPECT_NE(mail::MailboxProblem(bad), "") << bad;
}

class ComposeTest : public testing::Test {
protected:
    // The time is fixed at 1800000000 so Date comes from a known instant. The file is written in
    // binary so CR LF reaches Python unchanged; Read parses the file from the last Compose, so
    // Compose must come first.
    std::string Compose(const mail::OutgoingMail& m) {
        std::string message = mail::ComposeMessage(m, 1800000000);
        std::ofstream(dir.Path() + "/m.eml", std::ios::binary) << message;
        return message;
    }
    PythonReading Read() { return ReadWithPython(dir.Path() + "/m.eml"); }

    // A fresh directory for each test; each Compose overwrites m.eml there.
    TempDirectory dir;
};

// Every line ends in CR LF and holds at most 998 bytes.
void ExpectWellFormedLines(const std::string& message) {
    // On the first line without CR LF, ASSERT_NE returns from this helper, and the lines after it
    // go unchecked.
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "last line without CR LF";
        std::string line = message.substr(start, end - start);
        EXPECT_LE(line.size(), 998u);
        // The substring stops at the next CR LF, so any CR or LF still inside it stands alone.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare CR or LF: " << line;
        start = end + 2;
    }
}

// Every line end (CR LF, CR, LF) as LF.
std::string Lf(std::string_view text) {
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR of a CR LF is dropped and its LF kept, and a lone CR becomes LF: "a\r\nb\rc"
        // gives "a\nb\nc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lf += text[i] == '\r' ? '\n' : text[i];
    }
    return lf;
}

TEST_F(ComposeTest, HeadersInOrderWithoutBcc) {
    std::string m = Compose({{"", "me@example.jp"},
                             {{"", "a@example.jp"}, {"B", "b@example.jp"}},
                             {{"", "c@example.jp"}},
                             "hello",
                             "body\r\n"});
    // MatchesRegex must match the whole message, so no other field, such as Bcc, may appear. The
    // second To address is folded onto a line that begins with a space. Plain ASCII still goes out
    // as ISO-2022-JP with 7bit.
    EXPECT_THAT(m,
                testing::MatchesRegex("Date: [A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] 20[0-9][0-9] "
                                      "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] [-+][0-9]{4}\r\n"
                                      "From: me@example.jp\r\n"
                                      "To: a@example.jp,\r\n \"B\" <b@example.jp>\r\n"
                                      "Cc: c@example.jp\r\n"
                                      "Subject: hello\r\n"
                                      "Message-ID: <[^>@]+@example.jp>\r\n"
                                      "MIME-Version: 1.0\r\n"
                                      "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
                                      "Content-Transfer-Encoding: 7bit\r\n\r\n"
                                      "body\r\n"));
}

TEST_F(ComposeTest, OnlyBlindCopiesGetAnUndisclosedTo) {
    // With To and Cc both empty, the empty group "undisclosed-recipients:;" stands in as To, and
    // Python must find no defect in it.
    std::string m = Compose({{"", "me@x"}, {}, {}, "s", "b"});
    EXPECT_THAT(m, HasSubstr("\r\nTo: undisclosed-recipients:;\r\n"));
    EXPECT_EQ(Read().defects, "");
}

struct TextCase {
    const char* name;
    std::string displayName, subject, body, charset;
};
// Lets gtest print the case's name instead of the struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

class ComposeTextTest : public ComposeTest, public testing::WithParamInterface<TextCase> {};

TEST_P(ComposeTextTest, ReadsBackAsTheSameText) {
    const TextCase& c = GetParam();
    // The same display name is used for From and To, and Cc stays empty.
    std::string m = Compose({{c.displayName, "me@example.jp"},
                             {{c.displayName, "you@example.jp"}},
                             {},
                             c.subject,
                             c.body});
    ExpectWellFormedLines(m);
    PythonReading r = Read();
    EXPECT_EQ(r.defects, "");
    EXPECT_EQ(r.charset, c.charset);
    // Python gives back decoded text in UTF-8, so the inputs are converted with sjis::ToUtf8
    // before comparing.
    EXPECT_EQ(r.subject, sjis::ToUtf8(c.subject));
    EXPECT_EQ(r.fromName, sjis::ToUtf8(c.displayName));
    EXPECT_EQ(r.fromAddress, "me@example.jp");
    std::string body = Lf(sjis::ToUtf8(c.body));
    // An ISO-2022-JP body without a final line break reads back with one added, so "short" is
    // expected as "short\n". The utf-8 cases compare as they are.
    if (c.charset == "iso-2022-jp" && !body.ends_with("\n")) body += "\n";
    // Both sides pass through Lf, so the mixed line ends in "MixedLineEnds" compare equal.
    EXPECT_EQ(Lf(r.body), body);
}

// The phrase is repeated until the string is at least 500 bytes, long enough that the subject
// needs several encoded words.
const std::string kLongJapanese = [] {
    std::string s;
    while (s.size() < 500) s += "日本語の件名、";
    return s;
}();

// Half-width katakana and the circled or parenthesized signs must read back as utf-8, as must the
// 50000-byte line; every other case reads back as iso-2022-jp. The lambda names each instance
// after TextCase::name.
INSTANTIATE_TEST_SUITE_P(
    Texts, ComposeTextTest,
    testing::Values(TextCase{"Ascii", "Taro", "Hello there", "Hi.\r\n", "iso-2022-jp"},
                    TextCase{"Japanese", "山田太郎", "会議の件",
                             "明日の会議は十時からです。\r\nよろしく。\r\n", "iso-2022-jp"},
                    TextCase{"HalfWidthKatakanaAndNecSpecial", "ﾀﾛｳ①", "ｶﾀｶﾅ①の件",
                             "ﾊﾝｶｸｶﾀｶﾅ と ① と ㈱\r\n", "utf-8"},
                    TextCase{"LongSubject", "日本語の名前", kLongJapanese, "short", "iso-2022-jp"},
                    TextCase{"EndlessLine", "", std::string(600, 's'), std::string(50000, 'x'),
                             "utf-8"},
                    TextCase{"MixedLineEnds", "", "line ends", "a\nb\rc\r\nd\n\ne", "iso-2022-jp"},
                    TextCase{"DotsAtLineStarts", "", ".", ".\r\n..\r\n.x", "iso-2022-jp"},
                    TextCase{"SpecialsInName", "Yamada, \"Taro\" \\ =?x?=", "=?not encoded?=", "b",
                             "iso-2022-jp"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Code page 932 and ISO-2022-JP tie six JIS characters to different Unicode characters;
// text with them still goes out as ISO-2022-JP, read elsewhere as the JIS forms.
TEST_F(ComposeTest, SixJisCharactersStayIso2022Jp) {
    std::string m = Compose(
        {{"～∥", "me@example.jp"}, {{"", "you@example.jp"}}, {}, "10時～12時", "－￠￡￢∥～\r\n"});
    EXPECT_THAT(m, HasSubstr("charset=ISO-2022-JP"));
    // The subject goes out as a B-encoded word in ISO-2022-JP.
    EXPECT_THAT(m, HasSubstr("Subject: =?ISO-2022-JP?B?"));
    PythonReading r = Read();
    EXPECT_EQ(r.defects, "");
    EXPECT_EQ(r.charset, "iso-2022-jp");
    // WAVE DASH, DOUBLE VERTICAL LINE, MINUS SIGN, CENT, POUND and NOT SIGN in UTF-8.
    EXPECT_EQ(r.subject,
              "10\xE6\x99\x82\xE3\x80\x9C"
              "12\xE6\x99\x82");
    EXPECT_EQ(r.fromName, "\xE3\x80\x9C\xE2\x80\x96");
    // All six characters come back in order, followed by the LF that ends the body.
    EXPECT_EQ(Lf(r.body), "\xE2\x88\x92\xC2\xA2\xC2\xA3\xC2\xAC\xE2\x80\x96\xE3\x80\x9C\n");
}

TEST_F(ComposeTest, LineBreaksInTypedTextNeverStartAHeader) {
    std::string m = Compose({{"Me\r\nBcc: evil@x", "me@x"},
                             {{"You\nX-Injected: 1", "you@x"}},
                             {},
                             "hi\r\nBcc: evil@x\r\n\r\nfake body",
                             "b"});
    ExpectWellFormedLines(m);
    std::string headers = m.substr(0, m.find("\r\n\r\n"));
    // headers runs up to the first blank line, so any field that a line break had started would
    // show up here after CR LF.
    EXPECT_THAT(headers, Not(HasSubstr("\r\nBcc:")));
    EXPECT_THAT(headers, Not(HasSubstr("\r\nX-Injected:")));
    // Each CR and each LF in the subject reads back as one space: the first CR LF becomes two
    // spaces and the CR LF CR LF becomes four.
    EXPECT_EQ(Read().subject, "hi  Bcc: evil@x    fake body");
}

// Any bytes at all in the typed texts: lead bytes without a second byte, control characters,
// ESC sequences, long runs. The message keeps its shape and its header block.
TEST_F(ComposeTest, ArbitraryTextsKeepTheMessageWellFormed) {
    // The fixed seed makes the 300 messages the same on every run.
    std::mt19937 random(4);
    auto text = [&](std::size_t maxLength) {
        // The length is random() % maxLength, so from 0 to maxLength - 1; maxLength must not be
        // zero.
        std::string t(random() % maxLength, '\0');
        const std::string alphabet = "\r\n\x1B$B.=?: a\x82\xA0\x87\x40\xB1\xFC\x81";
        for (char& c : t)
            c = random() % 4 == 0 ? static_cast<char>(random() % 256 ?: 1)
                                  : alphabet[random() % alphabet.size()];
        return t;
    };
    for (int i = 0; i < 300; ++i) {
        std::string m = mail::ComposeMessage(
            {{text(40), "me@x"}, {{text(40), "you@x"}}, {}, text(600), text(3000)}, 1800000000);
        ExpectWellFormedLines(m);
        // The + 2 keeps the last field's CR LF, so the final find lands exactly at headers.size()
        // and ends the loop.
        std::string headers = m.substr(0, m.find("\r\n\r\n") + 2);
        int fields = 0;
        for (std::size_t at = 0; at < headers.size(); at = headers.find("\r\n", at) + 2)
            if (headers[at] != ' ') ++fields;
        EXPECT_EQ(fields, 8) << headers;  // Date to Content-Transfer-Encoding, no Cc
    }
}

TEST(EncodedWords, EachWordIsShortAndWhole) {
    for (const std::string& text : {kLongJapanese, std::string("ｶﾀｶﾅ①") + kLongJapanese}) {
        // The words are joined by CR LF and a space. Every piece between those joins must be at
        // most 75 bytes and must start with "=?" and end with "?=".
        std::string words = mail::EncodedWords(text);
        std::size_t start = 0;
        while (start < words.size()) {
            std::size_t end = words.find("\r\n ", start);
            if (end == std::string::npos) end = words.size();
            std::string word = words.substr(start, end - start);
            EXPECT_LE(word.size(), 75u) << word;
            EXPECT_TRUE(word.starts_with("=?") && word.ends_with("?=")) << word;
            // Skips the three-byte join "\r\n " to reach the next word.
            start = end + 3;
        }
    }
}

}  // namespace
