// Texts the system writes for the user (error texts of the C library, the resolver, the TLS
// library, Windows' messages) are in the user's language and the locale's charset; the
// program's windows and logs hold Shift-JIS. Every such text passes through here.
#pragma once

#include <string>
#include <string_view>

// A text in the charset of the current locale, as Shift-JIS. A character Shift-JIS lacks,
// or a byte that is not valid in that charset, becomes the substitute (〓).
std::string SystemText(std::string_view localeText);

// The C library's text for an errno value, as Shift-JIS. Safe on any thread.
std::string ErrorNumberText(int error);

#ifdef _WIN32
// Windows' text for an error code (GetLastError, WSAGetLastError, a security status), in
// the user's language, as Shift-JIS without the line break Windows ends it with; empty when
// Windows has no text for the code.
std::string WindowsErrorText(unsigned long code);
#endif
