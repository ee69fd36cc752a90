// Texts cross the framework as Shift-JIS and the W API as UTF-16; the conversion goes through
// the program's own Shift-JIS tables, so nothing depends on the machine's ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace win32backend {

// A character that the other side cannot hold becomes the substitute (〓).
std::wstring Wide(std::string_view sjisText);
std::string Sjis(std::wstring_view wideText);

}  // namespace win32backend
