#include "platform/executable_path.h"

#ifdef _WIN32
#include <windows.h>

#include "text/sjis.h"
#include "text/wide.h"
#else
#include <unistd.h>

#include <climits>

#include "text/sjis.h"
#endif

#ifdef _WIN32

std::string ExecutablePath() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    if (auto narrow = sjis::FromWideExactly(path)) return *narrow;
    // A folder whose name code page 932 cannot spell: its short name names the same place.
    std::wstring shortPath(32768, L'\0');
    const DWORD shortLength =
        GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    if (shortLength == 0 || shortLength >= shortPath.size()) return {};
    shortPath.resize(shortLength);
    return sjis::FromWideExactly(shortPath).value_or("");
}

namespace {

// Where the last separator is, or npos.
std::size_t LastSeparator(std::string_view path) {
    // '\' (0x5C) is also the second byte of characters such as "ソ": the search is aware.
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); i += sjis::CharLength(path, i)) {
        if (path[i] == '\\' || path[i] == '/') last = i;
    }
    return last;
}

}  // namespace

std::string PathText(std::string_view path) {
    return std::string(path);  // paths are Shift-JIS already
}

bool IsFullPath(std::string_view path) {
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    return drive || path.starts_with("\\\\");
}

#else

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof buffer)) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

namespace {

std::size_t LastSeparator(std::string_view path) {
    // A plain byte search on purpose: neither UTF-8 nor Shift-JIS has 0x2F inside a
    // character, while a Shift-JIS-aware scan over UTF-8 bytes would pair a byte such as
    // 0x82 (the last byte of "あ") with the '/' after it and miss that separator.
    return path.rfind('/');
}

}  // namespace

std::string PathText(std::string_view path) {
    return sjis::FromUtf8(path);
}

bool IsFullPath(std::string_view path) {
    return path.starts_with('/');
}

#endif

std::string DirectoryOf(std::string_view path) {
    const std::size_t last = LastSeparator(path);
    return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last));
}

std::string FileNameOf(std::string_view path) {
    const std::size_t last = LastSeparator(path);
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string PathInDirectory(std::string_view directory, std::string_view name) {
    std::string path(directory);
    path += kPathSeparator;
    path += name;
    return path;
}
