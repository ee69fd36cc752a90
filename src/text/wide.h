// Windows only: the program's texts and paths are Shift-JIS bytes, the system's
// wide-character calls take UTF-16. Converted with the program's own tables, so nothing
// depends on the machine's ANSI code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sjis {

// A character that the other side cannot hold becomes the substitute (〓).
std::wstring ToWide(std::string_view sjisText);
std::string FromWide(std::wstring_view wideText);
// Nothing when a character has no Shift-JIS form (a path that must name the same file).
std::optional<std::string> FromWideExactly(std::wstring_view wideText);

}  // namespace sjis
