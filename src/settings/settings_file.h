// setup.ini in the program's folder, reached one key at a time. Texts are Shift-JIS; paths are
// filesystem bytes (UTF-8 on Linux, Shift-JIS on Windows), never converted, as they only
// name files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/profile.h"

// Size of the buffers that hold a full path, terminating zero included.
constexpr std::size_t kPathCapacity = 260;

// The program's folder, which holds setup.ini, both logs and the mails being received:
// the executable's directory when a file can be made there, so a copied folder carries
// everything with it; otherwise the user's own folder (UserFolder "mirunero"), made when
// missing. Chosen at the first call, for the whole run.
enum class FolderState {
    Ready,
    TooLong,     // a file name in it would not fit a kPathCapacity buffer
    NotCreated,  // the user's folder cannot be made (or the system names none)
};
struct ProgramFolder {
    std::string path;
    FolderState state;
};
const ProgramFolder& ChooseProgramFolder();

// The program's folder, without a trailing separator, into out (at least kPathCapacity
// bytes). A folder that does not fit gives the empty text rather than a cut path naming
// some other place.
void ModuleDirectory(char* out);

// folder + separator + name; the empty text when that would not fit a kPathCapacity buffer.
std::string ModuleFilePath(const std::string& name);

// The full path of setup.ini in the program's folder.
std::string SettingsFilePath();

// Removes what a save interrupted by a crash left beside setup.ini (".setup.ini.XXXXXX"
// temporaries); the file itself is always whole, as a save replaces it in one step.
void RemoveStaleSettingsTemporaries();

// A settings file at path that holds a password (setup_key::kPassword or SmtpPassword) is made
// readable by its owner only: one copied in from elsewhere may have come open to all.
void KeepPasswordPrivate(const std::string& path);

// A file argument that is a full path (IsFullPath) names that file; any other names a file
// in the program's folder. Reads the value of key in section, or def when file, section or key is
// absent, cut to at most capacity - 1 bytes (never inside a double-byte character) and
// zero-terminated.
void ReadSetting(const char* file, const char* section, const char* key, const char* def, char* out,
                 std::size_t capacity);

// Several keys of one section from one read of the file, in the order of keys: each what
// ReadSetting would write for it with the empty text as def, up to its terminating zero.
std::vector<std::string> ReadSettings(const char* file, const char* section,
                                      const std::vector<std::string>& keys, std::size_t capacity);

// Stores value under key, creating file and section when missing. An empty value stays in
// the file as "key=". False when it was not stored (the next read shows the old value).
bool WriteSetting(const char* file, const char* section, const char* key, const char* value);

// Stores several keys of one section at once, as WriteSetting would one after the other.
bool WriteSettings(const char* file, const char* section, const std::vector<ProfileEntry>& values);

// Decimal text of n: digits, a leading '-' for negative numbers, nothing else.
std::string IntToText(int n);
