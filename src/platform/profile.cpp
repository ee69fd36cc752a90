#include "platform/profile.h"

#include <unistd.h>

#include <cerrno>

#include "platform/delete_file.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "text/sjis.h"

namespace {

std::string_view TrimBlanks(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    // Shift-JIS aware, so that e.g. ア (0x83 0x41) and ャ (0x83 0x61) stay different.
    return a.size() == b.size() && sjis::ToLower(a) == sjis::ToLower(b);
}

// One line of the file: [start, end) is its text without the line end, next is where the
// following line starts.
struct Line {
    std::size_t start, end, next;
};

std::optional<Line> LineAt(std::string_view text, std::size_t start) {
    if (start >= text.size()) return std::nullopt;
    const std::size_t newline = text.find('\n', start);
    const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    if (end > start && text[end - 1] == '\r') --end;
    return Line{start, end, next};
}

enum class Kind { Section, Key, Other };
struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name, value;
};

Parsed ParseLine(std::string_view content) {
    const std::string_view line = TrimBlanks(content);
    if (line.empty() || line[0] == ';') return {};
    if (line[0] == '[') {
        // ']' can be the second byte of a double-byte character, so the search is aware.
        const std::size_t close = sjis::Find(line, ']', 1);
        if (close == sjis::npos) return {};
        return {Kind::Section, TrimBlanks(line.substr(1, close - 1)), {}};
    }
    // '=' (0x3D) is never the second byte of a character: a plain search is exact.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return {};
    return {Kind::Key, TrimBlanks(line.substr(0, equals)), TrimBlanks(line.substr(equals + 1))};
}

Parsed ParseAt(std::string_view text, const Line& line) {
    return ParseLine(text.substr(line.start, line.end - line.start));
}

// The header line of section, if present.
std::optional<Line> FindSection(std::string_view text, std::string_view section) {
    for (auto line = LineAt(text, 0); line; line = LineAt(text, line->next)) {
        const Parsed parsed = ParseAt(text, *line);
        if (parsed.kind == Kind::Section && SameName(parsed.name, section)) return line;
    }
    return std::nullopt;
}

// The key line inside the section whose header is given, or where a new key line goes:
// after the section's last line that is not blank.
struct KeyPlace {
    std::optional<Line> keyLine;
    std::size_t insertAt;
};

KeyPlace FindKey(std::string_view text, const Line& header, std::string_view key) {
    KeyPlace place{std::nullopt, header.next};
    for (auto line = LineAt(text, header.next); line; line = LineAt(text, line->next)) {
        const Parsed parsed = ParseAt(text, *line);
        if (parsed.kind == Kind::Section) break;
        if (parsed.kind == Kind::Key && SameName(parsed.name, key)) return {line, line->next};
        if (!TrimBlanks(text.substr(line->start, line->end - line->start)).empty()) {
            place.insertAt = line->next;
        }
    }
    return place;
}

std::string_view LineEndOf(std::string_view text) {
    const std::size_t newline = text.find('\n');
    if (newline != std::string_view::npos && (newline == 0 || text[newline - 1] != '\r')) {
        return "\n";
    }
    return "\r\n";
}

// True when line reads back as exactly the intended section header or key and value.
bool ReadsBackAs(const std::string& line, Kind kind, std::string_view name,
                 std::string_view value) {
    if (name.empty() || line.find_first_of("\r\n") != std::string::npos) return false;
    const Parsed parsed = ParseLine(line);
    return parsed.kind == kind && parsed.name == name && parsed.value == TrimBlanks(value);
}

std::optional<std::string> ReadWholeFile(const std::string& path, bool& missing) {
    missing = false;
    const int fd = OpenFile(path, OpenFor::Reading);
    if (fd < 0) {
        missing = errno == ENOENT;
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes text to a temporary file beside target and moves it over target.
bool ReplaceWith(const std::string& target, std::string_view text) {
    const std::string directory = DirectoryOf(target);
    std::string temporary = PathInDirectory(directory, ".");
    temporary += target.substr(directory.size() + (directory.size() < target.size() ? 1 : 0));
    temporary += ".XXXXXX";
    const int fd = CreateUniqueFile(temporary, 0);
    if (fd < 0) return false;
    bool ok = TakeOwnershipOf(fd, target) && WriteAll(fd, text) && SyncFile(fd);
    ok = close(fd) == 0 && ok;
    ok = ok && MoveOver(temporary, target);
    if (!ok) DeleteFile(temporary);
    return ok;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view fileText, std::string_view section,
                                            std::string_view key) {
    const auto header = FindSection(fileText, section);
    if (!header) return std::nullopt;
    const KeyPlace place = FindKey(fileText, *header, key);
    if (!place.keyLine) return std::nullopt;
    return std::string(ParseAt(fileText, *place.keyLine).value);
}

std::optional<std::string> ReplaceProfileValue(std::string_view fileText, std::string_view section,
                                               std::string_view key, std::string_view value) {
    const std::string headerLine = "[" + std::string(section) + "]";
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    if (!ReadsBackAs(headerLine, Kind::Section, section, {}) ||
        !ReadsBackAs(keyLine, Kind::Key, key, value)) {
        return std::nullopt;
    }
    const std::string_view lineEnd = LineEndOf(fileText);
    std::string text(fileText);
    const auto header = FindSection(text, section);
    if (!header) {
        if (!text.empty() && text.back() != '\n') text += lineEnd;
        return text + headerLine + std::string(lineEnd) + keyLine + std::string(lineEnd);
    }
    const KeyPlace place = FindKey(text, *header, key);
    if (place.keyLine) {
        return text.replace(place.keyLine->start, place.keyLine->end - place.keyLine->start,
                            keyLine);
    }
    std::string inserted = keyLine + std::string(lineEnd);
    // The section's last line may be the file's last, without a line end of its own.
    if (place.insertAt > 0 && text[place.insertAt - 1] != '\n') inserted.insert(0, lineEnd);
    return text.insert(place.insertAt, inserted);
}

std::optional<std::string> ReadProfileValue(const std::string& path, std::string_view section,
                                            std::string_view key) {
    bool missing;
    const auto text = ReadWholeFile(path, missing);
    if (!text) return std::nullopt;
    return FindProfileValue(*text, section, key);
}

std::vector<std::optional<std::string>> ReadProfileValues(const std::string& path,
                                                          std::string_view section,
                                                          const std::vector<std::string>& keys) {
    std::vector<std::optional<std::string>> values(keys.size());
    bool missing;
    const auto text = ReadWholeFile(path, missing);
    if (!text) return values;
    for (std::size_t i = 0; i < keys.size(); ++i)
        values[i] = FindProfileValue(*text, section, keys[i]);
    return values;
}

bool WriteProfileValues(const std::string& path, std::string_view section,
                        const std::vector<ProfileEntry>& entries) {
    // Through a symbolic link, the file it points to is the one replaced.
    const std::string target = FollowLinks(path);

    bool missing;
    const auto oldText = ReadWholeFile(target, missing);
    if (!oldText && !missing) return false;  // never replace a file whose text we cannot keep
    const std::string original = oldText.value_or("");
    std::string newText = original;
    bool allStored = true;
    for (const ProfileEntry& entry : entries) {
        if (auto replaced = ReplaceProfileValue(newText, section, entry.key, entry.value)) {
            newText = std::move(*replaced);
        } else {
            allStored = false;
        }
    }
    if (newText == original) return allStored;  // also: no file is created for nothing

    return ReplaceWith(target, newText) && allStored;
}

bool WriteProfileValue(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view value) {
    return WriteProfileValues(path, section, {{std::string(key), std::string(value)}});
}
