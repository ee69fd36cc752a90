#include "text/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace sjis {

std::size_t CharLength(std::string_view s, std::size_t i) {
    return IsLeadByte(s[i]) && i + 1 < s.size() ? 2 : 1;
}

std::size_t Find(std::string_view s, char c, std::size_t from) {
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        if (i >= from && s[i] == c) return i;
    }
    return npos;
}

std::size_t Find(std::string_view s, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from <= s.size() ? from : npos;
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        if (i >= from && s.substr(i, needle.size()) == needle) return i;
    }
    return npos;
}

std::size_t FindLast(std::string_view s, char c) {
    std::size_t found = npos;
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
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
            const unsigned code = static_cast<unsigned char>(out[i]) << 8 |
                                  static_cast<unsigned char>(out[i + 1]);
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
        if (end + len > maxBytes) break;
        end += len;
    }
    return s.substr(0, end);
}

namespace {

// One converter per direction, opened once per thread: iconv_open is costly.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; an unconvertible or invalid input character becomes `substitute`.
    // Returns false when at least one substitution was made.
    bool Convert(std::string_view in, std::string_view substitute, std::size_t (*skip)(std::string_view),
                 std::string& out) {
        bool clean = true;
        out.clear();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char buffer[4096];
        while (srcLeft > 0) {
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            // EILSEQ or EINVAL: replace one input character and go on after it.
            clean = false;
            out.append(substitute);
            const std::size_t n = skip(std::string_view(src, srcLeft));
            src += n;
            srcLeft -= n;
        }
        return clean;
    }

private:
    iconv_t cd_;
};

std::size_t SkipSjisChar(std::string_view s) { return CharLength(s, 0); }

std::size_t SkipUtf8Char(std::string_view s) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // Stop at the first byte that does not continue the sequence.
    for (std::size_t i = 1; i < len; ++i) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return i;
    }
    return len;
}

Converter& ToUtf8Converter() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& FromUtf8Converter() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

}  // namespace

std::string ToUtf8(std::string_view sjisText) {
    std::string out;
    ToUtf8Converter().Convert(sjisText, kSubstituteUtf8, SkipSjisChar, out);
    return out;
}

std::string FromUtf8(std::string_view utf8Text) {
    std::string out;
    FromUtf8Converter().Convert(utf8Text, kSubstituteSjis, SkipUtf8Char, out);
    return out;
}

bool FitsSjis(std::string_view utf8Text) {
    std::string out;
    return FromUtf8Converter().Convert(utf8Text, kSubstituteSjis, SkipUtf8Char, out);
}

}  // namespace sjis
