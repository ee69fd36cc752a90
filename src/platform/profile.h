// Profile (INI) files: "[section]" lines and "key=value" lines, byte texts with no escaping.
// Section and key names match without regard to case (Shift-JIS aware: the second byte of a
// double-byte character is never folded). Blanks around names and values are trimmed on
// read. Lines starting with ';' are comments. When a section or key appears twice, the first
// one counts, for reading and writing alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value of key in section within the text of a profile file, or nothing when absent.
std::optional<std::string> FindProfileValue(std::string_view fileText, std::string_view section,
                                            std::string_view key);

// The file text with key set to value: an existing key line is replaced, a missing key is
// added at the end of its section, a missing section is appended. Every other line stays
// as it was, and new lines take the line-end style of the text (CR LF for an empty text).
// Nothing when the names or the value would break the layout (a line break anywhere, '='
// or a leading '[' or ';' in a key, ']' in a section, an empty name, blanks around a name).
std::optional<std::string> ReplaceProfileValue(std::string_view fileText, std::string_view section,
                                               std::string_view key, std::string_view value);

// The value stored in the file, or nothing when the file, section or key is absent.
// Reads the file afresh on every call: nothing is cached, so every write is seen at once.
std::optional<std::string> ReadProfileValue(const std::string& path, std::string_view section,
                                            std::string_view key);

// The values of several keys of one section, in the order of keys, each as ReadProfileValue
// gives it, from one read of the file (a hundred address slots are not a hundred reads).
std::vector<std::optional<std::string>> ReadProfileValues(const std::string& path,
                                                          std::string_view section,
                                                          const std::vector<std::string>& keys);

// Stores value under key in the file, creating file and section as needed. The new text goes
// to a temporary file beside it that then replaces the file, so a failure never leaves a
// half-written file; after every save the file is private to its owner (it
// may hold a password). False when nothing was written.
bool WriteProfileValue(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view value);

// Several keys of one section stored with one replace of the file, as if written one after
// the other (a whole address book is saved at once instead of with a hundred rewrites).
// A key that cannot be stored is skipped; false when any was skipped or nothing was written.
struct ProfileEntry {
    std::string key, value;
};
bool WriteProfileValues(const std::string& path, std::string_view section,
                        const std::vector<ProfileEntry>& entries);
