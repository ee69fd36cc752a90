/*
 * Decodes Base64 text that may arrive in several pieces, and gives hex digit values. The decoder
 * keeps up to three pending sextets in bits_ and count_ between Decode calls, emits three bytes
 * per full group of four, and skips bytes outside the alphabet such as line breaks; an '=' flushes
 * a partial group through Finish.
 */
#include "transport/mime_codec.h"

#include <array>

namespace mime {
namespace {

// Maps each byte to its sextet value, -1 for bytes outside the alphabet.
constexpr std::array<std::int8_t, 256> MakeBase64Values() {
    std::array<std::int8_t, 256> values{};
    for (auto& v : values) v = -1;
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}
constexpr std::array<std::int8_t, 256> kBase64Values = MakeBase64Values();

}  // namespace

void Base64Decoder::Decode(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size() / 4 * 3 + 3);
    for (char c : text) {
        const int v = kBase64Values[static_cast<unsigned char>(c)];
        if (v < 0) {
            if (c == '=') Finish(out);
            continue;
        }
        bits_ = bits_ << 6 | static_cast<std::uint32_t>(v);
        if (++count_ == 4) {
            out += static_cast<char>(bits_ >> 16);
            out += static_cast<char>(bits_ >> 8);
            out += static_cast<char>(bits_);
            bits_ = 0;
            count_ = 0;
        }
    }
}

// Flushes a partial group: 2 sextets hold 12 bits, one byte; 3 hold 18 bits, two bytes. Example
// "QQ==": 'Q' is 16, so bits_ is 16 << 6 | 16 = 1040, and 1040 >> 4 = 65, the byte 'A'; the second
// '=' finds count_ 0 and adds nothing.
void Base64Decoder::Finish(std::string& out) {
    if (count_ == 2) {
        out += static_cast<char>(bits_ >> 4);
    } else if (count_ == 3) {
        out += static_cast<char>(bits_ >> 10);
        out += static_cast<char>(bits_ >> 2);
    }
    bits_ = 0;
    count_ = 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace mime
