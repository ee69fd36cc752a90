#include "mime/mime_header.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HeaderText, EncodedWordsAndRawBytes) {
    const struct {
        const char* value;
        const char* text;
    } cases[] = {
        {" =?ISO-2022-JP?B?GyRCJEYkOSRIGyhC?= ", "てすと"},
        {"=?UTF-8?Q?a_b?= =?UTF-8?B?w6k=?=", "a b〓"},     // joined without the blank
        {"=?iso-2022-jp?B?GyRCIUEbKEI=?=", "～"},          // the wave dash as JIS writes it
        {"=?ks_c_5601-1987?B?+dvP0CDH0Q==?=", "韓國 〓"},  // hangul has no Shift-JIS form
        // Raw 8-bit text: Shift-JIS half-width katakana is not EUC-JP or UTF-8.
        {"\xC3\xBD\xC4", "ﾃｽﾄ"},
        {"\xB1\xD8\xB6\xDE\xC4\xB3\xBA\xDE\xBB\xDE\xB2\xCF\xBD", "ｱﾘｶﾞﾄｳｺﾞｻﾞｲﾏｽ"},
        {"\xA5\xC6\xA5\xB9\xA5\xC8", "テスト"},  // EUC-JP katakana stays EUC-JP
        {"\xC6\xFC\xCB\xDC", "日本"},
        // A word folded inside itself: the blank its fold left is not part of it.
        {"=?ISO-2022-JP?B?GyRCJEYk OSRIGyhC?=", "てすと"},
        {"=?UTF-8?Q?=E3=81=82 =E3=81=84?= x", "あい x"},
    };
    for (const auto& c : cases) EXPECT_EQ(mime::DecodeHeaderText(c.value), c.text) << c.value;
}

TEST(StructuredField, ParametersInEveryForm) {
    const struct {
        const char* value;
        const char* name;
        const char* parameter;
        const char* verbatim;
    } cases[] = {
        {"multipart/mixed; boundary=\"=_a b\"", "boundary", "=_a b", "=_a b"},
        // RFC 2231, as the boundary of a message in Python's own test data has it.
        {"multipart/mixed; boundary*=us-ascii''%3D_x%20y", "boundary", "=_x y", "=_x y"},
        {"multipart/mixed; boundary*0=ab; boundary*1*=%41", "boundary", "abA", "abA"},
        {"text/plain; name*=iso-2022-jp''%1B%24B%24%22%1B%28B", "name", "あ", "\x1B$B$\"\x1B(B"},
        {"text/plain", "boundary", "", ""},
    };
    for (const auto& c : cases) {
        const mime::StructuredField field(c.value);
        EXPECT_EQ(field.Parameter(c.name), c.parameter) << c.value;
        EXPECT_EQ(field.Verbatim(c.name), c.verbatim) << c.value;
    }
}

}  // namespace
