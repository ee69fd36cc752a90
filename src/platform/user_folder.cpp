/*
 * Names the per-user settings folder, tests whether a folder takes new files by making and
 * deleting one, and makes folders with their missing parents. An empty path or false means the
 * place could not be named, written or made.
 */
#include "platform/user_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/delete_file.h"
#include "platform/executable_path.h"
#include "platform/files.h"

#ifdef _WIN32
#include <windows.h>

#include "text/wide.h"
#undef DeleteFile
#endif

std::string UserFolder(std::string_view name) {
#ifdef _WIN32
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || *appData == L'\0') return {};
    // A folder code page 932 cannot spell is reached through its short name.
    std::optional<std::string> base = sjis::FromWideExactly(appData);
    if (!base) {
        // A returned length as long as the buffer or longer is the size it would need, so it
        // counts as failure.
        std::wstring shortPath(32768, L'\0');
        const DWORD length =
            GetShortPathNameW(appData, shortPath.data(), static_cast<DWORD>(shortPath.size()));
        if (length == 0 || length >= shortPath.size()) return {};
        shortPath.resize(length);
        // The short name can still fail to convert, and then no folder is named.
        base = sjis::FromWideExactly(shortPath);
        if (!base) return {};
    }
#else
    // Only a full path counts, as the XDG rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::optional<std::string> base;
    if (config != nullptr && IsFullPath(config)) {
        base = config;
    } else if (home != nullptr && IsFullPath(home)) {
        base = PathInDirectory(home, ".config");
    } else {
        return {};
    }
#endif
    return PathInDirectory(*base, name);
}

bool FolderWritable(const std::string& folder) {
    std::string probe = PathInDirectory(folder, ".write-test-XXXXXX");
    // Only making a real file proves the folder writable; the probe is removed again.
    const int fd = CreateUniqueFile(probe, 0);
    if (fd < 0) return false;
    close(fd);
    DeleteFile(probe);
    return true;
}

bool MakePrivateFolder(const std::string& folder) {
    if (folder.empty()) return false;
#ifdef _WIN32
    const std::wstring wide = sjis::ToWide(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::string parent = DirectoryOf(folder);
    // Missing parents are made first. The size check stops the recursion once the parent is no
    // shorter, as at a root.
    if (!parent.empty() && parent.size() < folder.size()) MakePrivateFolder(parent);
    // The rights of %APPDATA% already keep other users out.
    return CreateDirectoryW(wide.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
#else
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const std::string parent = DirectoryOf(folder);
    if (!parent.empty()) MakePrivateFolder(parent);
    // EEXIST covers another process making the folder between the stat and this mkdir.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
#endif
}
