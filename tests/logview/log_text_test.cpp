#include "tools/logview/log_text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::string sjis;
    std::string utf8;
};

TEST(DecodeLog, LineEndsAndShiftJis) {
    const Case cases[] = {
        {"text-mode record end", "a\r\r\nb\r\r\n", "a\nb\n"},
        {"CR LF", "a\r\nb", "a\nb"},
        {"LF alone", "a\nb", "a\nb"},
        {"CR alone", "a\rb", "a\nb"},
        {"CRs at the very end", "a\r\r", "a\n"},
        {"empty lines kept", "a\r\r\n\r\r\nb", "a\n\nb"},
        // 表 ends in 0x5C and ソ in 0x5C too: trail bytes that look like ASCII stay in place.
        {"double-byte characters", "\x95\x5C\x83\x5C\r\n", "\xE8\xA1\xA8\xE3\x82\xBD\n"},
        {"half-width katakana", "\xB6\xC0\r\n", "\xEF\xBD\xB6\xEF\xBE\x80\n"},
        {"broken byte becomes the substitute", "a\x81", "a\xE3\x80\x93"},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logview::DecodeLog(c.sjis), c.utf8) << c.name;
    }
}

}  // namespace
