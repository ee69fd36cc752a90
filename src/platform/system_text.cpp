#include "platform/system_text.h"

#include <cstring>

#include "text/converter.h"

#ifdef _WIN32
#include <windows.h>

#include "text/wide.h"
#else
#include <langinfo.h>
#endif

namespace {

// The charset the C library writes its texts in for this thread's locale.
std::string LocaleCharset() {
#ifdef _WIN32
    return "CP" + std::to_string(GetACP());
#else
    return nl_langinfo(CODESET);
#endif
}

}  // namespace

std::string SystemText(std::string_view localeText) {
    text::Converter converter("CP932", LocaleCharset().c_str());
    std::string sjisText;
    if (converter.Ok()) {
        converter.Substituting(localeText, sjisText);
        return sjisText;
    }
    // A charset no engine knows: its ASCII is still ASCII.
    for (const char c : localeText) sjisText += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return sjisText;
}

std::string ErrorNumberText(int error) {
    char buffer[256] = "";
#ifdef _WIN32
    strerror_s(buffer, sizeof buffer, error);
    return SystemText(buffer);
#else
    // The GNU strerror_r: the text is in buffer or in the C library's own storage.
    return SystemText(strerror_r(error, buffer, sizeof buffer));
#endif
}

#ifdef _WIN32

std::string WindowsErrorText(unsigned long code) {
    wchar_t* message = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring wide(message != nullptr ? message : L"", length);
    LocalFree(message);
    // MAX_WIDTH_MASK leaves a blank where the line break was.
    while (!wide.empty() && (wide.back() == L' ' || wide.back() == L'\r' || wide.back() == L'\n'))
        wide.pop_back();
    return sjis::FromWide(wide);
}

#endif
