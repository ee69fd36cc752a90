// The table engine (the Windows build's) beside iconv (the Linux build's): for every code of
// the Japanese charsets, every BMP character and the invalid and cut forms, both must stop at
// the same place with the same bytes written. A change of the C library's tables shows here
// first: make_tables then writes charset_tables.inc anew.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/engine.h"

namespace {

using text::Engine;
using text::Stop;

struct Outcome {
    Stop stop;
    std::size_t rest;
    std::string out;
    bool operator==(const Outcome&) const = default;
};

Outcome RunOnce(Engine& engine, std::string_view in) {
    engine.Reset();
    Outcome o{Stop::End, 0, {}};
    o.stop = engine.Convert(in, o.out);
    o.rest = in.size();
    if (o.stop == Stop::End) engine.Finish(o.out);
    return o;
}

std::string Hex(std::string_view bytes) {
    std::string s;
    char two[4];
    for (char c : bytes) {
        std::snprintf(two, sizeof two, "%02X ", static_cast<unsigned char>(c));
        s += two;
    }
    return s;
}

const char* StopName(Stop s) {
    return s == Stop::End ? "end" : s == Stop::Bad ? "bad" : "cut";
}

std::string Show(const Outcome& o) {
    return std::string(StopName(o.stop)) + " rest " + std::to_string(o.rest) + " out " + Hex(o.out);
}

class Pair {
public:
    Pair(const char* to, const char* from)
        : m_name(std::string(from) + " -> " + to),
          m_iconv(text::OpenEngine(to, from)),
          m_tables(text::OpenTableEngine(to, from)) {}

    bool Open() const { return m_iconv != nullptr && m_tables != nullptr; }

    // Counts the inputs where the two differ; shows the first few.
    void Expect(std::string_view in) {
        const Outcome expected = RunOnce(*m_iconv, in);
        const Outcome got = RunOnce(*m_tables, in);
        if (got == expected) return;
        if (++m_differences <= 10) {
            ADD_FAILURE() << m_name << " of " << Hex(in) << ": iconv " << Show(expected)
                          << ", tables " << Show(got);
        }
    }
    ~Pair() { EXPECT_EQ(m_differences, 0) << m_name; }

private:
    std::string m_name;
    std::unique_ptr<Engine> m_iconv, m_tables;
    int m_differences = 0;
};

std::string Bytes(std::initializer_list<unsigned> bytes) {
    std::string s;
    for (unsigned b : bytes) s += static_cast<char>(b);
    return s;
}

std::string Utf8(char32_t c) {
    if (c < 0x80) return Bytes({c});
    if (c < 0x800) return Bytes({0xC0 | c >> 6, 0x80 | (c & 0x3F)});
    if (c < 0x10000) return Bytes({0xE0 | c >> 12, 0x80 | (c >> 6 & 0x3F), 0x80 | (c & 0x3F)});
    return Bytes(
        {0xF0 | c >> 18, 0x80 | (c >> 12 & 0x3F), 0x80 | (c >> 6 & 0x3F), 0x80 | (c & 0x3F)});
}

std::string Utf16Le(char32_t c) {
    if (c < 0x10000) return Bytes({c & 0xFF, c >> 8});
    const char32_t high = 0xD800 + ((c - 0x10000) >> 10), low = 0xDC00 + ((c - 0x10000) & 0x3FF);
    return Bytes({high & 0xFF, high >> 8, low & 0xFF, low >> 8});
}

// Every code point the encoders may meet: the BMP without surrogates, and a few beyond.
std::vector<char32_t> Characters() {
    std::vector<char32_t> all;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
    }
    for (char32_t c : {0x10000, 0x1F600, 0x20B9F, 0x10FFFF}) all.push_back(c);
    return all;
}

// Every byte alone, every pair, and every pair after each of `leads` (with a trailing 'A' so
// nothing is cut but what is meant to be).
void ExpectAllPairs(Pair& pair, std::initializer_list<unsigned> leads = {}) {
    for (unsigned a = 0; a < 0x100; ++a) {
        pair.Expect(Bytes({a}));
        for (unsigned b = 0; b < 0x100; ++b) {
            pair.Expect(Bytes({a, b}));
            pair.Expect(Bytes({a, b, 'A'}));
            for (unsigned lead : leads) pair.Expect(Bytes({lead, a, b}));
        }
    }
}

TEST(TableEngine, DecodesEveryCp932AndAsciiCode) {
    for (const char* from : {"CP932", "US-ASCII"}) {
        for (const char* to : {"UTF-8", "UTF-16LE"}) {
            Pair pair(to, from);
            ASSERT_TRUE(pair.Open());
            ExpectAllPairs(pair);
        }
    }
}

TEST(TableEngine, EncodesEveryCharacterLikeIconv) {
    const std::vector<char32_t> characters = Characters();
    for (const char* to : {"CP932", "ISO-2022-JP", "UTF-16LE", "UTF-8", "US-ASCII"}) {
        Pair fromUtf8(to, "UTF-8"), fromUtf16(to, "UTF-16LE");
        ASSERT_TRUE(fromUtf8.Open() && fromUtf16.Open()) << to;
        for (char32_t c : characters) {
            fromUtf8.Expect(Utf8(c));
            fromUtf16.Expect(Utf16Le(c));
        }
    }
}

// ISO-2022-JP keeps a set from one character to the next: each character after one of each
// set, and the way back at the end.
TEST(TableEngine, EncodesIso2022JpAfterEverySet) {
    Pair pair("ISO-2022-JP", "UTF-8");
    ASSERT_TRUE(pair.Open());
    for (const char* before : {"a", "\xC2\xA5", "\xE2\x80\xBE", "\xE3\x81\x82"}) {
        for (char32_t c : Characters()) pair.Expect(before + Utf8(c) + "a");
    }
}

// Every sequence of up to four bytes from those that matter to a UTF-8 reader.
TEST(TableEngine, DecodesUtf8LikeIconv) {
    const unsigned alphabet[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1,
                                 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    for (const char* to : {"CP932", "UTF-16LE"}) {
        Pair pair(to, "UTF-8");
        ASSERT_TRUE(pair.Open());
        for (unsigned a : alphabet) {
            pair.Expect(Bytes({a}));
            for (unsigned b : alphabet) {
                pair.Expect(Bytes({a, b}));
                for (unsigned c : alphabet) {
                    pair.Expect(Bytes({a, b, c}));
                    for (unsigned d : alphabet) pair.Expect(Bytes({a, b, c, d}));
                }
            }
        }
        for (const char* longer : {"\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80",
                                   "\xF8\x80\x80\x80\x80", "\xF4\x90\x80\x80"}) {
            pair.Expect(longer);
        }
    }
}

TEST(TableEngine, DecodesUtf16LeLikeIconv) {
    const unsigned units[] = {0x0041, 0x3042, 0xD7FF, 0xD800, 0xDBFF, 0xDC00,
                              0xDFFF, 0xE000, 0xFEFF, 0xFFFE, 0xFFFF};
    Pair pair("UTF-8", "UTF-16LE");
    ASSERT_TRUE(pair.Open());
    pair.Expect("\x41");
    for (unsigned a : units) {
        const std::string first = Bytes({a & 0xFF, a >> 8});
        pair.Expect(first);
        pair.Expect(first + "\x41");
        for (unsigned b : units) pair.Expect(first + Bytes({b & 0xFF, b >> 8}));
    }
}

TEST(TableEngine, DecodesEucJpMsLikeIconv) {
    for (const char* to : {"UTF-8", "CP932"}) {
        Pair pair(to, "EUC-JP-MS");
        ASSERT_TRUE(pair.Open());
        ExpectAllPairs(pair, {0x8F});
    }
}

TEST(TableEngine, DecodesIso2022JpLikeIconv) {
    Pair pair("UTF-8", "ISO-2022-JP");
    ASSERT_TRUE(pair.Open());
    for (const char* set : {"", "\x1B(B", "\x1B(J", "\x1B$@", "\x1B$B"}) {
        for (unsigned a = 0; a < 0x100; ++a) {
            pair.Expect(set + Bytes({a}));
            for (unsigned b = 0; b < 0x100; ++b) {
                pair.Expect(set + Bytes({a, b}));
                pair.Expect(set + Bytes({0x1B, a, b}));
            }
        }
        for (const char* text : {"\x1B$B$3$s\x1B(B!\n", "\x1B$B$3\n$s\x1B(Bx",
                                 "\x1B$B\x1B(J\\~\x1B(B\\~", "\x1B$B$3\x1B"}) {
            pair.Expect(set + std::string(text));
        }
    }
}

}  // namespace
