/*
 * Converts paths between CP932 bytes and wide strings through a UTF-16LE byte string, each wchar_t
 * holding one byte pair, low byte first.
 */
#include "platform/wide_path.h"

#include "text/converter.h"

std::wstring WidePath(const std::string& path) {
    std::string utf16;
    text::Converter("UTF-16LE", "CP932").Substituting(path, utf16);
    // Dividing by two drops an odd trailing byte.
    std::wstring wide(utf16.size() / 2, L'\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                       static_cast<unsigned char>(utf16[2 * i + 1]) << 8);
    }
    return wide;
}

std::optional<std::string> NarrowPath(const std::wstring& path) {
    std::string utf16;
    utf16.reserve(path.size() * 2);
    for (const wchar_t c : path) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8 & 0xFF);
    }
    std::string narrow;
    // Strict conversion fails instead of substituting, so a name with an unmappable character
    // gives nullopt.
    if (!text::Converter("CP932", "UTF-16LE").Strict(utf16, narrow)) return std::nullopt;
    return narrow;
}
