/*
 * Decodes Base64 with a 256-entry table built at compile time. Decode packs each character's 6
 * bits into m_bits and writes three bytes for every four characters. The state carries over
 * between calls, so a piece may end anywhere. Flush writes out a group that was cut short, at '='
 * or in Finish.
 */
#include "mime/mime_codec.h"

#include <array>

namespace mime {
namespace {

// Bytes outside the alphabet map to -1; letters, digits, '+' and '/' map to their index from 0 to
// 63.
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
    // Written through a cursor into room for the most the text can give (3 bytes for 4
    // characters, 2 for a cut group after padding).
    const std::size_t start = out.size();
    // Every four characters give at most three bytes, and padding can add two, so this is enough
    // room; the unused part is trimmed at the end.
    out.resize(start + text.size() + 8);
    char* o = out.data() + start;
    for (char c : text) {
        const int v = kBase64Values[static_cast<unsigned char>(c)];
        if (v < 0) {
            if (c == '=') o = Flush(o);
            continue;
        }
        m_bits = m_bits << 6 | static_cast<std::uint32_t>(v);
        if (++m_count == 4) {
            *o++ = static_cast<char>(m_bits >> 16);
            *o++ = static_cast<char>(m_bits >> 8);
            *o++ = static_cast<char>(m_bits);
            m_bits = 0;
            m_count = 0;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

void Base64Decoder::Finish(std::string& out) {
    // Flush writes at most two bytes, so two bytes of room are enough.
    char tail[2];
    out.append(tail, static_cast<std::size_t>(Flush(tail) - tail));
}

char* Base64Decoder::Flush(char* o) {
    // Two characters hold 12 bits, which make one byte after dropping the 4 padding bits. For
    // "QQ=", m_bits is 16<<6|16 = 1040, and 1040>>4 = 65 'A'. Three characters make two bytes; a
    // single character gives nothing.
    if (m_count == 2) {
        *o++ = static_cast<char>(m_bits >> 4);
    } else if (m_count == 3) {
        *o++ = static_cast<char>(m_bits >> 10);
        *o++ = static_cast<char>(m_bits >> 2);
    }
    m_bits = 0;
    m_count = 0;
    return o;
}

}  // namespace mime
