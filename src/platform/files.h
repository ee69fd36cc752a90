// Files on disk beyond reading and writing them: finding them by name, and making sure what
// was written survives a crash.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Full paths of the regular files in directory whose names start with prefix and end with
// suffix, sorted; none when the directory cannot be read.
std::vector<std::string> FilesIn(const std::string& directory, std::string_view prefix,
                                 std::string_view suffix);

// Writes what the system still holds of the file to the disk (fdatasync). True when it is
// there; false when the file cannot be opened or the disk refused.
bool SyncToDisk(const std::string& path);
