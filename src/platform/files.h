// Files on disk: opening them by path with the same calls on every system, finding them by
// name, replacing one in a single step, and making sure what was written survives a crash.
// Paths are as executable_path.h describes; descriptors are the C library's, read, written
// and closed with read, write and close.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class OpenFor {
    Reading,
    Appending,  // created when missing
    Rewriting,  // created when missing, emptied when present
    Creating,   // a new file: fails with EEXIST when one is there
};

// A descriptor, or -1 with errno set. A file created here is private to its owner.
int OpenFile(const std::string& path, OpenFor purpose);

// The C library's stream on the file (mode as for fopen), or null.
std::FILE* OpenFileStream(const std::string& path, const char* mode);

// Creates a file that did not exist: pattern ends in "XXXXXX" followed by suffixLength more
// bytes, and the X's are replaced to make a new name. The descriptor, open for writing, or -1
// with errno set; pattern then holds the name. Private to its owner, like every new file.
int CreateUniqueFile(std::string& pattern, int suffixLength);

// What the system still holds of the file goes to the disk. True when it is there.
bool SyncFile(int fd);
// Cuts the file back to size bytes.
bool CutFile(int fd, long long size);
// The file's size in bytes, or -1.
long long FileSize(int fd);

// Puts the file at from in the place of the file at to, in one step: a reader sees the old
// file or the new one, never a mixture, and after a crash one of the two is there whole.
bool MoveOver(const std::string& from, const std::string& to);

// A file about to replace the one at original is made private to its owner, and owned by
// the original's owner where the system allows it.
bool TakeOwnershipOf(int fd, const std::string& original);

// The path with every symbolic link in it followed, or the path itself when that fails.
std::string FollowLinks(const std::string& path);

// Full paths of the regular files in directory whose names start with prefix and end with
// suffix, sorted; none when the directory cannot be read.
std::vector<std::string> FilesIn(const std::string& directory, std::string_view prefix,
                                 std::string_view suffix);

// Makes a folder, private to its owner. False with errno set (EEXIST when it was there).
bool MakeDirectory(const std::string& path);
// Removes a folder that is empty. True when it is gone.
bool RemoveEmptyDirectory(const std::string& path);

// Writes what the system still holds of the file to the disk. True when it is there; false
// when the file cannot be opened or the disk refused.
bool SyncToDisk(const std::string& path);

// Makes the folder's list of names safe on the disk, so that a file created in it survives a
// crash. (Windows keeps its folders safe itself: always true there.)
bool SyncFolder(const std::string& directory);

// Makes an existing file readable and writable by its owner only (mode 0600; on Windows the
// folder's rights govern, so nothing is done). True when it is so.
bool MakeFilePrivate(const std::string& path);
