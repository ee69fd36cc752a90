#include "platform/executable_path.h"

#include <unistd.h>

#include <climits>

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof buffer)) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string DirectoryOf(std::string_view path) {
    // A plain byte search on purpose: neither UTF-8 nor Shift-JIS has 0x2F inside a
    // character, while a Shift-JIS-aware scan over UTF-8 bytes would pair a byte such as
    // 0x82 (the last byte of "あ") with the '/' after it and miss that separator.
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string PathInDirectory(std::string_view directory, std::string_view name) {
    std::string path(directory);
    path += '/';
    path += name;
    return path;
}
