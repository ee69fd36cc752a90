// Shift-JIS (code page 932) helpers. Every text inside the program is Shift-JIS bytes in a
// std::string; a double-byte character is one unit for every search, so the second byte of a
// character never matches an ASCII byte such as '@', '\\' or ','.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sjis {

constexpr std::size_t npos = std::string_view::npos;

// 0x81-0x9F and 0xE0-0xFC start a double-byte character.
constexpr bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
constexpr bool IsLeadByte(char c) {
    return IsLeadByte(static_cast<unsigned char>(c));
}

// Length in bytes of the character that starts at s[i]: 2 for a lead byte followed by
// another byte, else 1 (a lead byte at the very end stands alone).
std::size_t CharLength(std::string_view s, std::size_t i);

// First occurrence of c at or after `from` that starts a character, or npos.
std::size_t Find(std::string_view s, char c, std::size_t from = 0);
// First occurrence of needle that starts at a character boundary at or after `from`, or npos.
std::size_t Find(std::string_view s, std::string_view needle, std::size_t from = 0);
// Last occurrence of c that starts a character, or npos.
std::size_t FindLast(std::string_view s, char c);

inline bool Contains(std::string_view s, char c) {
    return Find(s, c) != npos;
}
inline bool Contains(std::string_view s, std::string_view needle) {
    return Find(s, needle) != npos;
}

// Lower case by code page 932 rules: ASCII A-Z and the double-byte capitals (full-width
// Latin, Greek and Cyrillic) become small letters; every other byte stays.
std::string ToLower(std::string_view s);

// The longest prefix of s that has at most maxBytes bytes and does not end inside a
// double-byte character.
std::string_view CutToBytes(std::string_view s, std::size_t maxBytes);

// Character used wherever a text holds a character the other side cannot represent:
// U+3013 GETA MARK, 0x81 0xAC in Shift-JIS. Visible, and never silently dropped.
inline constexpr std::string_view kSubstituteSjis = "\x81\xAC";
inline constexpr std::string_view kSubstituteUtf8 = "\xE3\x80\x93";

// Conversion at the window boundary. Both directions replace each character that the
// target cannot hold (or an invalid byte sequence) by the substitute above.
std::string ToUtf8(std::string_view sjisText);
std::string FromUtf8(std::string_view utf8Text);
// True when every character of the UTF-8 text has a Shift-JIS form.
bool FitsSjis(std::string_view utf8Text);

}  // namespace sjis
