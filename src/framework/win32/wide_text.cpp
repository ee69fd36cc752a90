#include "framework/win32/wide_text.h"

#include "framework/win32/windows_api.h"
#include "text/sjis.h"

namespace win32backend {

// UTF-8 and UTF-16 are the same characters, so only the Shift-JIS side can substitute.
std::wstring Wide(std::string_view sjisText) {
    const std::string utf8 = sjis::ToUtf8(sjisText);
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

// A lone surrogate becomes U+FFFD on the way to UTF-8, and so the substitute.
std::string Sjis(std::wstring_view wideText) {
    if (wideText.empty()) return {};
    const int size = static_cast<int>(wideText.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wideText.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wideText.data(), size, utf8.data(), length, nullptr, nullptr);
    return sjis::FromUtf8(utf8);
}

}  // namespace win32backend
