/*
 * Tests BMIME "get" from message file to Shift-JIS lines. Messages come from a fixtures folder or
 * are written by the MimeMessage fixture into a temporary folder, and DecodeFile masks the time in
 * attachment folder names. The expected lines show a fixed set of header fields in a fixed order,
 * then a blank line, then the shown text. Attachments are saved under attach/ and listed as "[添付]
 * path (n bytes)". Off Windows, fork with resource limits lets one message fill the disk without
 * affecting the test process.
 */
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "decoded_lines.h"
#include "mail/mail.h"
#include "mail/mail_array.h"
#include "mime/mime_attachments.h"
#include "test_files.h"
#include "text/sjis.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
// MIME_FIXTURES is a path given by the build. The one-argument DecodeFile saves any attachments
// into a new temporary folder, so fixtures never share one.
Lines DecodeFixture(const std::string& name) {
    return DecodeFile(std::string(MIME_FIXTURES) + "/" + name);
}

// Messages written by the tests themselves, in a folder of their own.
class MimeMessage : public ::testing::Test {
protected:
    // count_ gives each written message its own name, so a test that writes several files never
    // overwrites one. Binary mode keeps CR LF and 8-bit bytes exactly as the test gives them.
    std::string Write(const std::string& content) {
        const std::string path = dir_ + "/message" + std::to_string(count_++) + ".eml";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    Lines Decode(const std::string& content) { return DecodeFile(Write(content)); }

    // dir must be declared before dir_, because members are initialized in declaration order and
    // dir_ reads dir.Path().
    TempDirectory dir;
    const std::string dir_ = dir.Path();
    int count_ = 0;
};

// Header lines several fixtures share. They appear in the expected lines just as the files hold
// them.
const char* const kDate = "Date: Fri, 11 Dec 2026 10:00:00 +0900";
const char* const kTo = "To: hanako@example.jp";

struct FixtureCase {
    const char* file;
    Lines lines;
};

// Parameterized so that each fixture file is a test of its own, in either instantiation below.
class MimeFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(MimeFixture, DecodesToShiftJisLines) {
    EXPECT_THAT(DecodeFixture(GetParam().file), ElementsAreArray(GetParam().lines));
}

// Fixtures that differ by charset and transfer encoding. The shown fields keep the order Date,
// From, To, Subject whatever order the file has them in.
INSTANTIATE_TEST_SUITE_P(
    Charsets, MimeFixture,
    ::testing::Values(
        // ISO-2022-JP with half-width katakana, NEC (①) and IBM (髙, sent in its NEC-selected
        // row) characters; the IBM code is what Windows writes.
        FixtureCase{"iso2022jp.eml",
                    {kDate, "From: 山田太郎 <taro@example.jp>", kTo, "Subject: テスト", "",
                     "こんにちは、ミルネロです。", "半角ｶﾀｶﾅと①②、髙橋さん。", "ASCII only line"}},
        // ソ and 表 have the byte of '\\' second.
        FixtureCase{"shift_jis.eml", {kDate, kTo, "Subject: 表示", "", "表示とソフト①", "ﾃｽﾄ"}},
        // A soft line break between the two bytes of a character.
        FixtureCase{"cp932_qp.eml", {kDate, kTo, "", "髙橋①"}},
        FixtureCase{"euc_jp.eml", {kDate, kTo, "", "日本語テキスト", "ﾊﾝｶｸ", "①"}},
        // Characters Shift-JIS lacks become 〓; the wave dash of Unicode maps to 〜.
        FixtureCase{"utf8_base64.eml", {kDate, kTo, "", "絵文字〓と波〜ダッシュ", "①ｱ", "na〓ve"}},
        FixtureCase{"utf8_qp.eml",
                    {kDate, kTo, "", "Price = 100円", "longline", "end", "odd =ZZ and =3"}},
        // Labelled Latin-1, written as Windows-1252 by the mailer: the quotes survive.
        FixtureCase{"latin1.eml", {kDate, kTo, "", "caf〓 ￡5 “quoted”"}},
        // No charset, us-ascii over 8-bit text, and an unknown label: Shift-JIS, EUC-JP,
        // UTF-8 and ISO-2022-JP told apart by their bytes.
        FixtureCase{"guessed.eml",
                    {kDate, kTo, "", "日本語です", "日本語です", "日本語です", "日本語です"}}));

// Fixtures that differ by structure: several Subject fields, no body, alternatives, HTML only, and
// named and unnamed attachments.
INSTANTIATE_TEST_SUITE_P(
    Structure, MimeFixture,
    ::testing::Values(FixtureCase{"headers.eml",
                                  {kDate, "From: \"鈴木\" <suzuki@example.jp>",
                                   "To: あ b <ab@example.jp>, 佐藤花子 <sato@example.jp>",
                                   "Cc: first, second", "Subject: Re: 日本語のテスト plain tail",
                                   "Subject: second subject", "", "body"}},
                      FixtureCase{"no_body.eml",
                                  {kDate, "From: a@example.jp", kTo, "Subject: empty", ""}},
                      // The plain text alternative only; preamble and epilogue are not shown.
                      FixtureCase{"alternative.eml", {kDate, kTo, "", "本文です"}},
                      FixtureCase{"html_only.eml",
                                  {kDate, kTo, "Subject: html", "", "Hello & welcome,",
                                   "world <3> ああ end", "second block", "one", "two"}},
                      // Names from RFC 2231 (whole and in sections) and from an encoded word; sizes
                      // of the decoded content; an unnamed part by its type.
                      FixtureCase{"mixed_attachments.eml",
                                  {kDate, kTo, "Subject: 資料送付", "", "添付します。",
                                   "[添付] attach/T-1/資料.pdf (1024 bytes)",
                                   "[添付] attach/T-1/写真.png (3 bytes)",
                                   "[添付] attach/T-1/長い名前のファイル.txt (3 bytes)",
                                   "[添付] attach/T-1/application_octet-stream (5 bytes)"}}));

TEST_F(MimeMessage, LinesBeyondTheLastSlotAreJoinedIntoIt) {
    std::string message = "Subject: many\r\n\r\n";
    for (int i = 1; i <= 300; ++i) message += "line " + std::to_string(i) + "\r\n";
    const Lines lines = Decode(message);
    ASSERT_EQ(lines.size(), 256u);
    EXPECT_EQ(lines[0], "Subject: many");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[254], "line 253");
    std::string rest = "line 254";
    for (int i = 255; i <= 300; ++i) rest += "\nline " + std::to_string(i);
    EXPECT_EQ(lines[255], rest);
}

// The leading "\r\n" gives an empty header. That makes "" plus l1 to l255 exactly 256 lines, so
// the last slot holds only "l255" and no "\n".
TEST_F(MimeMessage, ExactlyTheSlotsNeedNoJoining) {
    std::string message = "\r\n";
    for (int i = 1; i <= 255; ++i) message += "l" + std::to_string(i) + "\r\n";
    const Lines lines = Decode(message);
    ASSERT_EQ(lines.size(), 256u);
    EXPECT_EQ(lines[255], "l255");
}

// One broken message with the lines it must still give.
struct Malformed {
    const char* what;
    std::string message;
    Lines lines;
};

// Each case must decode without failing and give what can be read. The blank line after the header
// is always there, even for an empty file. A line without a colon in the header ends the header.
// Truncated base64 keeps what it can: 14 characters are three groups giving 9 bytes, and the last
// two characters give one more. That makes 10 bytes, "Hello worl". Control characters in an
// encoded word each become one blank.
TEST_F(MimeMessage, MalformedInputDecodesAsFarAsItGoes) {
    const Malformed cases[] = {
        {"empty file", "", {""}},
        {"header without end", "Subject: x", {"Subject: x", ""}},
        {"text where a field should be",
         "Subject: s\r\nHello there\r\n",
         {"Subject: s", "", "Hello there"}},
        {"truncated base64",
         "Content-Transfer-Encoding: base64\r\n\r\nSGVsbG8gd29ybG",
         {"", "Hello worl"}},
        {"base64 with junk and inner padding",
         "Content-Transfer-Encoding: base64\r\n\r\nSGVs*bG8=\r\nIHdv!cmxk\r\n",
         {"", "Hello world"}},
        {"missing closing boundary",
         "Content-Type: multipart/mixed; "
         "boundary=b\r\n\r\n--b\r\n\r\nfirst\r\n--b\r\n\r\nsecond\r\n",
         {"", "first", "second"}},
        {"boundary right after the header",
         "Content-Type: multipart/mixed; boundary=b\r\n--b\r\n\r\nfirst\r\n--b--\r\n",
         {"", "first"}},
        {"multipart without boundary",
         "Content-Type: multipart/mixed\r\n\r\ntext\r\n",
         {"", "text"}},
        {"boundary prefix is not a boundary",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\n--bb\r\n--b--\r\n",
         {"", "--bb"}},
        {"encoded word without its end",
         "Subject: =?ISO-2022-JP?B?GyRCJEgbKEI\r\n\r\n",
         {"Subject: と", ""}},
        {"unknown encoding letter",
         "Subject: =?UTF-8?X?abc?=\r\n\r\n",
         {"Subject: =?UTF-8?X?abc?=", ""}},
        {"control characters in a word",
         "Subject: =?UTF-8?Q?a=0D=0Ab=00c?=\r\n\r\n",
         {"Subject: a  b c", ""}},
        {"lead byte at the end of a line and of the text",
         "Content-Type: text/plain; charset=Shift_JIS\r\n\r\nab\x82\r\ncd\x82",
         {"", "ab〓", "cd〓"}},
        {"ISO-2022-JP cut inside a character; the next line starts in ASCII",
         "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n\x1B$B$3$\r\nx\x1B$",
         {"", "こ〓", "x〓"}},
        {"unknown escape sequence",
         "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\na\x1B%Gb",
         {"", "a〓%Gb"}},
        {"NUL in the text", std::string("\r\na\0b", 5), {"", "a〓b"}},
        {"empty line at the end of a body without parts",
         "Subject: s\r\n\r\nx\r\n\r\n",
         {"Subject: s", "", "x", ""}},
        {"body of only line breaks", "\r\n\r\n\r\n", {"", "", ""}},
        // The break before a delimiter line belongs to it: the same text as above.
        {"empty line at the end of a part",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx\r\n\r\n\r\n--b--\r\n",
         {"", "x", ""}},
        {"boundary that never comes",
         "Content-Type: multipart/mixed; boundary=\"BOUNDARY\"\r\n\r\nHi, there!\r\n\r\nbye\r\n",
         {"", "Hi, there!", "", "bye"}},
        {"preamble before the first delimiter is not shown",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\npreamble\r\n--b\r\n\r\nx\r\n--b--\r\n",
         {"", "x"}},
        {"nested boundary that never comes",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: multipart/alternative; boundary=c\r\n\r\ninner\r\n--b--\r\n",
         {"", "inner"}},
        {"RFC 2231 boundary",
         "Content-Type: multipart/mixed; "
         "boundary*=us-ascii''%3Db\r\n\r\n--=b\r\n\r\nx\r\n--=b--\r\n",
         {"", "x"}},
        {"bare LF and lone CR line ends",
         "Subject: s\n\nx\ny\rz\n",
         {"Subject: s", "", "x", "y", "z"}},
    };
    // Each case gets its own file through Write, and its own attachment folder through DecodeFile.
    for (const Malformed& c : cases) {
        EXPECT_THAT(Decode(c.message), ElementsAreArray(c.lines)) << c.what;
    }
}

// ISO-2022-JP as mailers send it: older designations, JIS X 0201 Roman and katakana, SO and SI,
// and 8-bit bytes. A character with no code page 932 form becomes one substitute.
TEST_F(MimeMessage, Iso2022JpAsJapaneseMailersWriteIt) {
    const struct {
        const char* what;
        const char* text;
        const char* line;
    } cases[] = {
        {"old JIS designation", "\x1B$@$3\x1B(B", "こ"},
        {"JIS X 0201 Roman", "\x1B(Jabc\x1B(B", "abc"},
        {"katakana by SO and SI",
         "a\x0E\x31\x32\x0F"
         "b",
         "aｱｲb"},
        {"8-bit katakana", "\xB1\xB2", "ｱｲ"},
        {"NEC row 13", "\x1B$B-!-5\x1B(B", "①Ⅰ"},
        {"JIS X 0213 where it agrees", "\x1B$(Q$3\x1B(B", "こ"},
        {"JIS X 0213 beyond code page 932", "\x1B$(Q\x75\x21\x1B(B", "〓"},
        {"JIS X 0212", "\x1B$(D\x30\x21\x1B(B", "〓"},
        {"unassigned row", "\x1B$B\x29\x21\x1B(B", "〓"},
    };
    // Content-Type is not among the shown fields, so the only lines are the blank line and the
    // text.
    for (const auto& c : cases) {
        const std::string message =
            std::string("Content-Type: text/plain; charset=iso-2022-jp\r\n\r\n") + c.text;
        EXPECT_THAT(Decode(message), ElementsAre("", c.line)) << c.what;
    }
}

// What a reader of an HTML mail needs beyond its text: where links go, what images say, and
// that a mail of images alone has no text.
TEST_F(MimeMessage, HtmlKeepsLinkTargetsAndImageTexts) {
    // An href starting with "#" adds nothing, and a link whose text is its own target shows that
    // target once. An image's alt text stands in its place. A mail whose images all lack alt text
    // gets one fixed line.
    const struct {
        const char* html;
        Lines lines;
    } cases[] = {
        {"<a href=\"https://example.jp/x?a=1&amp;b=2\">こちら</a>から",
         {"こちら <https://example.jp/x?a=1&b=2>から"}},
        {"<a href='https://example.jp/'> https://example.jp/ </a>", {"https://example.jp/"}},
        {"<A HREF=mailto:a@example.jp>a@example.jp</A>", {"a@example.jp"}},
        {"<a href=\"#top\">上へ</a>", {"上へ"}},
        {"<p>前<img src=\"cid:1\" alt=\"ロゴ &amp; 名前\">後</p>", {"前ロゴ & 名前後"}},
        {"<a href=\"https://example.jp/\"><img src=\"b.gif\" alt=\"バナー\"></a>",
         {"バナー <https://example.jp/>"}},
        {"<p><img src=\"a.gif\"><img src=\"b.gif\" alt=\"\"></p>", {"[画像だけのﾒｰﾙです]"}},
        {"<p>text</p>", {"text"}},
    };
    // The expected lines start with the blank line, because the header shows no field.
    for (const auto& c : cases) {
        Lines expected{""};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_THAT(
            Decode(std::string("Content-Type: text/html; charset=Shift_JIS\r\n\r\n") + c.html),
            ElementsAreArray(expected))
            << c.html;
    }
}

// The plain part is chosen even though the HTML part comes first.
TEST_F(MimeMessage, AlternativesPreferPlainTextWhereverItStands) {
    const std::string htmlFirst =
        "Content-Type: multipart/alternative; boundary=a\r\n\r\n"
        "--a\r\nContent-Type: text/html\r\n\r\n<p>rich</p>\r\n"
        "--a\r\nContent-Type: text/plain\r\n\r\nplain\r\n--a--\r\n";
    // Only "plain" is shown; the HTML text does not appear as well.
    EXPECT_THAT(Decode(htmlFirst), ElementsAre("", "plain"));

    // An HTML message with inline images: its text, and a line for each image.
    const std::string related =
        "Content-Type: multipart/alternative; boundary=a\r\n\r\n"
        "--a\r\nContent-Type: multipart/related; boundary=r\r\n\r\n"
        "--r\r\nContent-Type: text/html\r\n\r\n<p>rich</p>\r\n"
        "--r\r\nContent-Type: image/gif; name=logo.gif\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "R0lG\r\n--r--\r\n--a--\r\n";
    // With no plain alternative, the HTML inside multipart/related is shown. The image part is
    // saved and listed: 4 base64 characters give 3 bytes.
    EXPECT_THAT(Decode(related), ElementsAre("", "rich", "[添付] attach/T-1/logo.gif (3 bytes)"));
}

// A text/plain part marked as an attachment is saved, not shown. The 20 bytes are "line one\r\n"
// plus "line two\r\n", counting the last CR LF.
TEST_F(MimeMessage, AttachedTextIsNamedNotShown) {
    // The body of a message without parts ends with its last line break.
    const std::string message =
        "Content-Type: text/plain; name=\"notes.txt\"\r\n"
        "Content-Disposition: attachment\r\n\r\nline one\r\nline two\r\n";
    EXPECT_THAT(Decode(message), ElementsAre("", "[添付] attach/T-1/notes.txt (20 bytes)"));
}

// Every file under the folder, by its path there ('/' between names, UTF-8), with the time in
// an attachment folder's name masked as in the decoded lines.
std::map<std::string, std::string> SavedFiles(const std::string& directory) {
    // generic_u8string joins names with '/', so this pattern needs no backslash. The eight and six
    // digits of the folder's time become "T", and the number after them stays.
    static const std::regex stamp(R"(attach/\d{8}-\d{6}-)");
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        // The path goes through u8string, so Japanese names compare as UTF-8 bytes on both
        // systems.
        const std::u8string name = entry.path().lexically_relative(directory).generic_u8string();
        std::ifstream file(entry.path(), std::ios::binary);  // a wide name on Windows
        files[std::regex_replace(std::string(name.begin(), name.end()), stamp, "attach/T-")] =
            std::string(std::istreambuf_iterator<char>(file), {});
    }
    // A std::map, so the files come out sorted by path bytes. "a(2).bin" comes before "a.bin"
    // because '(' is below '.'.
    return files;
}

// Two parts share the name a.bin, so the second is saved as a(2).bin. The text part marked as an
// attachment takes its name from an encoded word. Each saved file's content must match its line.
TEST_F(MimeMessage, AttachmentsAreSavedWhereTheirLinesSay) {
    const std::string message =
        "Subject: files\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\n\r\nsee\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=a.bin\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nAAH/\r\n"
        "--b\r\nContent-Type: text/plain; name=\"=?ISO-2022-JP?B?GyRCO3FOQRsoQg==?=.txt\"\r\n"
        "Content-Disposition: attachment\r\n\r\nhello\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=a.bin\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nZm9v\r\n--b--\r\n";
    // A separate folder, so SavedFiles sees only the attachments, not the message files written
    // into dir_.
    TempDirectory saved;
    const std::string path = Write(message);
    EXPECT_THAT(DecodeFile(path, saved.Path()),
                ElementsAre("Subject: files", "", "see", "[添付] attach/T-1/a.bin (3 bytes)",
                            "[添付] attach/T-1/資料.txt (5 bytes)",
                            "[添付] attach/T-1/a(2).bin (3 bytes)"));
    EXPECT_THAT(SavedFiles(saved.Path()),
                ElementsAre(Pair("attach/T-1/a(2).bin", "foo"),
                            Pair("attach/T-1/a.bin", std::string("\0\1\xFF", 3)),
                            Pair("attach/T-1/" + sjis::ToUtf8("資料.txt"), "hello")));
    // The same mail again, as a second run fetches it: a folder of its own.
    DecodeFile(path, saved.Path());
    // One run saves 3 files, so 6 shows that the second run made a new folder and did not
    // overwrite the first.
    EXPECT_EQ(SavedFiles(saved.Path()).size(), 6u);
}

// Path separators and characters Windows forbids become '_'. Leading and trailing blanks and dots
// go, and an empty or "." result becomes "attachment". A name whose stem is exactly a device name
// (CON, NUL, COM1) gets a '_' prefix, but COM10 and console do not. A 0x5C that ends a two-byte
// character is not a separator, while a lead byte with no byte after it counts as one byte.
TEST(AttachmentName, IsOneSafeFileOnEitherSystem) {
    const struct {
        std::string name;
        std::string safe;
    } cases[] = {
        {"../../etc/passwd", "_._etc_passwd"},
        {"a/b\\c.txt", "a_b_c.txt"},
        {"..", "attachment"},
        {"", "attachment"},
        {"a:b*c?d\"e<f>g|h\tz", "a_b_c_d_e_f_g_h_z"},
        {" name. . ", "name"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"Com1.tar.gz", "_Com1.tar.gz"},
        {"COM10.txt", "COM10.txt"},
        {"console.txt", "console.txt"},
        {"表示.txt", "表示.txt"},  // 0x5C ends 表: no separator
        {"\x81/x", "__x"},         // a lead byte without its second byte
        {std::string(150, 'a') + ".pdf", std::string(96, 'a') + ".pdf"},
    };
    // The 150-character case keeps 96 bytes of stem plus ".pdf". That is 100 bytes, which the test
    // below shows to be kMaxNameBytes.
    for (const auto& c : cases) EXPECT_EQ(mime::SafeFileName(c.name), c.safe) << c.name;

    std::string japanese;
    for (int i = 0; i < 60; ++i) japanese += "あ";
    // The stem is cut to 96 bytes and the extension kept, so the result is exactly kMaxNameBytes
    // long. The cut falls on a character boundary, as the substr comparison checks.
    const std::string safe = mime::SafeFileName(japanese + ".txt");
    EXPECT_EQ(safe.size(), mime::kMaxNameBytes);
    EXPECT_EQ(safe, japanese.substr(0, 96) + ".txt");
}

// A failed save must fail the whole decode. The result is at most 0, the reason is given, and no
// lines are left in the array.
TEST_F(MimeMessage, AttachmentThatCannotBeSavedFailsTheDecodeAndLeavesNothing) {
    const std::string message =
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=small.bin\r\n\r\nabc\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=large.bin\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
        std::string(8000, 'A') + "\r\n--b--\r\n";
    // The second part's 8000 base64 characters decode to 6000 bytes, more than the 4096-byte file
    // size limit set below.
    const std::string path = Write(message);
    MailArray array{};
    char error[MailErrorBytes] = "";
    // No folder can be made inside a file.
    const std::string notAFolder = Write("x");
    // notAFolder is a regular file, so no attachment folder can be made inside it.
    EXPECT_LE(BMIME("get", path.c_str(), notAFolder.c_str(), &array, error), 0);
    EXPECT_THAT(error, HasSubstr("Cannot save attachment"));
    EXPECT_EQ(array.slot[1], nullptr);
#ifndef _WIN32
    // A disk that fills up with the second attachment: the first goes too.
    TempDirectory saved;
    // A child process, so the file size limit never applies to the test process itself.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // process. That way the decoder's own failure path is what runs.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit size{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &size);
        const int n = BMIME("get", path.c_str(), saved.Path().c_str(), &array, error);
        _exit(n <= 0 && std::string_view(error).starts_with("Cannot save attachment") ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // small.bin was saved before large.bin failed, and it is gone too, so the folder is empty.
    EXPECT_THAT(SavedFiles(saved.Path()), IsEmpty());
#endif
}

TEST_F(MimeMessage, LongLinesStreamInPieces) {
    // A base64 body without any line break, longer than the read buffer.
    std::string base64;
    // 100000 groups of 4 characters make 400000 characters. They decode to 300000 bytes, all on
    // one line.
    for (int i = 0; i < 100000; ++i) base64 += "QUJD";  // "ABC"
    const Lines lines = Decode("Content-Transfer-Encoding: base64\r\n\r\n" + base64 + "\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].size(), 300000u);
    EXPECT_EQ(lines[1].substr(0, 6), "ABCABC");
}

// The buffer is filled with 'x' first, so strnlen finds a NUL only if the decoder wrote one inside
// the buffer. The 200-character file name makes the message long enough to test that it is cut to
// fit.
TEST_F(MimeMessage, FailuresGiveAReasonThatFitsTheBuffer) {
    MailArray array{};
    char error[MailErrorBytes];
    std::memset(error, 'x', sizeof error);
    const std::string missing = dir_ + "/" + std::string(200, 'm');
    EXPECT_LE(BMIME("get", missing.c_str(), dir_.c_str(), &array, error), 0);
    const std::size_t length = strnlen(error, sizeof error);
    ASSERT_LT(length, sizeof error);
    EXPECT_THAT(error, ::testing::StartsWith("Cannot open file (No such file or directory)"));

    EXPECT_LE(BMIME("get", dir_.c_str(), dir_.c_str(), &array, error), 0);
    EXPECT_THAT(error, ::testing::HasSubstr("Is a directory"));
    EXPECT_LE(BMIME("put", missing.c_str(), dir_.c_str(), &array, error), 0);
    EXPECT_THAT(error, ::testing::HasSubstr("Unknown command"));
    // A null error buffer is accepted; only the result is checked.
    EXPECT_LE(BMIME("get", missing.c_str(), dir_.c_str(), &array, nullptr), 0);
    mail::ReleaseSlots(&array);
}

// The same array is used three times. Each call must clear the slots the call before it filled.
TEST_F(MimeMessage, RefillingAnArrayReleasesWhatItHeld) {
    MailArray array{};
    char error[MailErrorBytes] = "";
    // The first message gives 4 lines: Subject, "", "1" and "2". An empty folder is passed because
    // neither message has an attachment.
    ASSERT_EQ(BMIME("get", Write("Subject: a\r\n\r\n1\r\n2\r\n").c_str(), "", &array, error), 4);
    ASSERT_EQ(BMIME("get", Write("\r\n").c_str(), "", &array, error), 1);
    EXPECT_STREQ(array.slot[1], "");
    EXPECT_EQ(array.slot[2], nullptr);
    EXPECT_EQ(array.slot[0], nullptr);  // the library's own slot is left alone
    ASSERT_LE(BMIME("get", (dir_ + "/none").c_str(), "", &array, error), 0);
    EXPECT_EQ(array.slot[1], nullptr);
    mail::ReleaseSlots(&array);
}

// A forwarded mail shows its own header lines and text, as the mail around it does.
TEST_F(MimeMessage, ForwardedMailIsUnpacked) {
    // A message/rfc822 part is unpacked. Its shown fields and text follow the outer mail's lines,
    // and its encoded Subject and ISO-2022-JP body are decoded like a top-level mail.
    const std::string inner =
        "Date: Thu, 10 Dec 2026 09:00:00 +0900\r\nFrom: a@example.jp\r\n"
        "Subject: =?ISO-2022-JP?B?GyRCN29MPhsoQg==?=\r\n"
        "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n"
        "\x1B$B$3$s$K$A$O\x1B(B\r\n";
    const std::string attached =
        "Content-Type: multipart/mixed; boundary=b\r\nSubject: Fw\r\n\r\n"
        "--b\r\n\r\nsee below\r\n"
        "--b\r\nContent-Type: message/rfc822\r\n\r\n" +
        inner + "--b--\r\n";
    EXPECT_THAT(Decode(attached),
                ElementsAre("Subject: Fw", "", "see below", "Date: Thu, 10 Dec 2026 09:00:00 +0900",
                            "From: a@example.jp", "Subject: 件名", "", "こんにちは"));

    // The parts of a digest are mails unless they say otherwise.
    const std::string digest =
        "Content-Type: multipart/digest; boundary=d\r\n\r\n"
        "--d\r\n\r\nSubject: one\r\n\r\nfirst\r\n"
        "--d\r\n\r\nSubject: two\r\n\r\nsecond\r\n--d--\r\n";
    // The digest parts have no Content-Type, yet each is read as a mail with its own Subject and
    // blank line.
    EXPECT_THAT(Decode(digest),
                ElementsAre("", "Subject: one", "", "first", "Subject: two", "", "second"));

    // A mail in base64 cannot be read line by line: it stays an attachment.
    const std::string encoded =
        "Content-Type: message/rfc822\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "U3ViamVjdDogeA0KDQp5DQo=\r\n";
    // 24 base64 characters with one '=' give 17 bytes. The part has no name, so it is named after
    // its type, with '/' turned into '_'.
    EXPECT_THAT(Decode(encoded), ElementsAre("", "[添付] attach/T-1/message_rfc822 (17 bytes)"));
}

}  // namespace
