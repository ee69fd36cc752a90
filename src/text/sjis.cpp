/*
 * Scans Shift-JIS text one character at a time, so that searches, lower-casing and cutting never
 * treat a trail byte as a character of its own. Conversion of whole texts goes to text::Converter
 * with substitution. Each scan walks from byte 0 using CharLength, because a trail byte can have
 * the same value as a lead byte or an ASCII byte, and only a walk from the start knows where
 * characters begin.
 */
#include "text/sjis.h"

#include "text/converter.h"

namespace sjis {

std::size_t CharLength(std::string_view s, std::size_t i) {
    // The bounds check makes a lead byte that is the last byte count as one byte, so a caller that
    // steps by this length never reads past the end.
    return IsLeadByte(s[i]) && i + 1 < s.size() ? 2 : 1;
}

std::size_t Find(std::string_view s, char c, std::size_t from) {
    // The walk starts at 0, not at from, because from may point at a trail byte; matches before
    // from are passed over. E.g. Find("\x83\x40@", '@') returns 2, because the step of 2 skips the
    // 0x40 at index 1.
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        if (i >= from && s[i] == c) return i;
    }
    return npos;
}

std::size_t Find(std::string_view s, std::string_view needle, std::size_t from) {
    // An empty needle matches at from itself, even inside a double-byte character, as long as from
    // is not past the end.
    if (needle.empty()) return from <= s.size() ? from : npos;
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        // substr clamps at the end, so a needle that would run past the end simply compares
        // unequal.
        if (i >= from && s.substr(i, needle.size()) == needle) return i;
    }
    return npos;
}

std::size_t FindLast(std::string_view s, char c) {
    std::size_t found = npos;
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        // Each later match overwrites found, so the last character-start match wins.
        if (s[i] == c) found = i;
    }
    return found;
}

namespace {

// Double-byte capital ranges of code page 932 and the distance to their small letters.
struct CaseRange {
    unsigned first, last;
    int toSmall;
};
constexpr CaseRange kCapitals[] = {
    {0x8260, 0x8279, 0x21},  // full-width A-Z -> a-z (0x8281-0x829A)
    {0x839F, 0x83B6, 0x20},  // Greek capitals -> small (0x83BF-0x83D6)
    {0x8440, 0x844E, 0x30},  // Cyrillic capitals A-N -> small (0x8470-0x847E)
    {0x844F, 0x8460, 0x31},  // Cyrillic O-Ya; the small letters skip 0x847F
};

}  // namespace

std::string ToLower(std::string_view s) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t len = CharLength(out, i);
        if (len == 1) {
            if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
        } else {
            // The lead byte forms the high half: e.g. 0x82 0x60 gives 0x8260. That lies in the
            // first range and becomes 0x8260 + 0x21 = 0x8281. Only the trail byte is rewritten,
            // which works because every range shifts within its own lead byte.
            const unsigned code =
                static_cast<unsigned char>(out[i]) << 8 | static_cast<unsigned char>(out[i + 1]);
            for (const CaseRange& r : kCapitals) {
                if (code >= r.first && code <= r.last) {
                    out[i + 1] = static_cast<char>((code + r.toSmall) & 0xFF);
                    break;
                }
            }
        }
        i += len;
    }
    return out;
}

std::string_view CutToBytes(std::string_view s, std::size_t maxBytes) {
    std::size_t end = 0;
    while (end < s.size()) {
        const std::size_t len = CharLength(s, end);
        // Stops before a character that would cross maxBytes, so a double-byte character at the
        // limit is dropped whole. With maxBytes 3 and two double-byte characters, the result has 2
        // bytes.
        if (end + len > maxBytes) break;
        end += len;
    }
    return s.substr(0, end);
}

std::string ToUtf8(std::string_view sjisText) {
    std::string out;
    text::Converter("UTF-8", "CP932").Substituting(sjisText, out);
    return out;
}

std::string FromUtf8(std::string_view utf8Text) {
    std::string out;
    text::Converter("CP932", "UTF-8").Substituting(utf8Text, out);
    return out;
}

bool FitsSjis(std::string_view utf8Text) {
    std::string out;
    // Only the result of Substituting is used; the converted text is discarded.
    return text::Converter("CP932", "UTF-8").Substituting(utf8Text, out);
}

}  // namespace sjis
