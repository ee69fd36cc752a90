// Where the running program lies. Paths are filesystem bytes (UTF-8 on Linux), never
// converted to Shift-JIS: they only name files. The separator is '/'.
#pragma once

#include <string>
#include <string_view>

// Full path of the running executable, from /proc/self/exe; empty if it cannot be read.
std::string ExecutablePath();

// Everything before the last '/', or the empty text when there is none (so an executable
// in "/" has the directory "" and PathInDirectory still gives a single separator).
std::string DirectoryOf(std::string_view path);

// directory + "/" + name.
std::string PathInDirectory(std::string_view directory, std::string_view name);
