// Where a program keeps its files when it may not write beside its executable, and whether
// it may write somewhere. Paths as executable_path.h describes.
#pragma once

#include <string>
#include <string_view>

// The user's own folder for the program called name: "$XDG_CONFIG_HOME/name" (by default
// "~/.config/name") on Linux, "%APPDATA%\name" on Windows. Empty when the system names no
// such place.
std::string UserFolder(std::string_view name);

// True when a file can be made in folder, whatever would stop it (rights, a read-only disk).
bool FolderWritable(const std::string& folder);

// Makes folder and the folders above it that are missing, private to their owner. True when
// folder is there afterwards.
bool MakePrivateFolder(const std::string& folder);
