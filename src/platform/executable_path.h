// Where the running program lies. Paths are filesystem bytes, never converted: UTF-8 on Linux,
// where the separator is '/'; Shift-JIS on Windows, where it is '\' and '/' separates too.
#pragma once

#include <string>
#include <string_view>

// The separator PathInDirectory puts between a directory and a name.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Full path of the running executable; empty if it cannot be read.
std::string ExecutablePath();

// Everything before the last separator, or the empty text when there is none (so an
// executable in "/" has the directory "" and PathInDirectory still gives a single separator).
std::string DirectoryOf(std::string_view path);

// Everything after the last separator: the whole path when there is none.
std::string FileNameOf(std::string_view path);

// directory + separator + name.
std::string PathInDirectory(std::string_view directory, std::string_view name);

// The path as Shift-JIS text, to show in a window or a message.
std::string PathText(std::string_view path);

// True for a path that names a file without regard to the current directory: "/..." on
// Linux; "C:\...", "C:/..." or "\\server\..." on Windows.
bool IsFullPath(std::string_view path);
