/*
 * Converts between Shift-JIS and wchar_t text through UTF-16LE bytes with text::Converter. It
 * packs or unpacks each wchar_t by hand as two bytes, low byte first.
 */
#include "text/wide.h"

#include "text/converter.h"

namespace sjis {
namespace {

std::string Utf16Bytes(std::wstring_view wideText) {
    std::string bytes;
    // Each wchar_t contributes its low 16 bits as two bytes; any higher bits of a wider wchar_t
    // are dropped.
    bytes.reserve(wideText.size() * 2);
    for (const wchar_t c : wideText) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8 & 0xFF);
    }
    return bytes;
}

}  // namespace

std::wstring ToWide(std::string_view sjisText) {
    std::string bytes;
    text::Converter("UTF-16LE", "CP932").Substituting(sjisText, bytes);
    // An odd trailing byte, if any, is dropped by the division.
    std::wstring wide(bytes.size() / 2, L'\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    return wide;
}

std::string FromWide(std::wstring_view wideText) {
    std::string sjisText;
    text::Converter("CP932", "UTF-16LE").Substituting(Utf16Bytes(wideText), sjisText);
    return sjisText;
}

std::optional<std::string> FromWideExactly(std::wstring_view wideText) {
    std::string sjisText;
    // When Strict reports failure, nullopt is returned and the partial output is discarded.
    if (!text::Converter("CP932", "UTF-16LE").Strict(Utf16Bytes(wideText), sjisText)) {
        return std::nullopt;
    }
    return sjisText;
}

}  // namespace sjis
