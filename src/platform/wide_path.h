// Windows only: the program's paths are Shift-JIS bytes; the system's wide-character calls
// take UTF-16, so what a path names never depends on the machine's ANSI code page.
#pragma once

#include <optional>
#include <string>

// A byte that is no Shift-JIS becomes a substitute, which names no existing file.
std::wstring WidePath(const std::string& path);

// Nothing when a character of the path has no Shift-JIS form.
std::optional<std::string> NarrowPath(const std::wstring& path);
