/*
 * Gives the program one set of file calls on both systems. On Windows, Shift-JIS paths are widened
 * for the wide C runtime and Win32 calls. On Linux, POSIX calls take the path bytes as they are.
 * Files created here get mode 0600 on Linux, while Windows relies on the folder's rights. The
 * steps for replacing a file safely are all here: a uniquely named new file, syncing its data,
 * taking over the original's owner, a one-step move and syncing the folder. Callers decide the
 * order.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/executable_path.h"

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <windows.h>

#include <random>

#include "text/wide.h"
#else
#include <dirent.h>
#include <unistd.h>

#include <climits>
#endif

namespace {

bool NameFits(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // The size test keeps prefix and suffix from overlapping: "aba" starts with "ab" and ends with
    // "ba", but 3 < 4 rejects it.
    return name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
           name.ends_with(suffix);
}

}  // namespace

#ifdef _WIN32

// Files are private to their owner through the rights of the folder they are in; a mode
// such as 0600 has no meaning here, so none is set.

int OpenFile(const std::string& path, OpenFor purpose) {
    // _O_BINARY stops CR LF translation, so bytes read and written match the disk. _O_NOINHERIT
    // plays the part of O_CLOEXEC.
    int flags = _O_BINARY | _O_NOINHERIT;
    switch (purpose) {
        case OpenFor::Reading:
            flags |= _O_RDONLY;
            break;
        case OpenFor::Appending:
            flags |= _O_WRONLY | _O_APPEND | _O_CREAT;
            break;
        case OpenFor::Rewriting:
            flags |= _O_WRONLY | _O_CREAT | _O_TRUNC;
            break;
        case OpenFor::Creating:
            flags |= _O_WRONLY | _O_CREAT | _O_EXCL;
            break;
    }
    const std::wstring wide = sjis::ToWide(path);
    const int fd = _wopen(wide.c_str(), flags, _S_IREAD | _S_IWRITE);
    // A folder is refused as any file we may not open; say what it is, as Linux does.
    if (fd < 0 && errno == EACCES) {
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            errno = EISDIR;
    }
    return fd;
}

std::FILE* OpenFileStream(const std::string& path, const char* mode) {
    // Each mode byte is widened on its own, which holds because fopen modes are ASCII.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(sjis::ToWide(path).c_str(), wideMode.c_str());
}

int CreateUniqueFile(std::string& pattern, int suffixLength) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t end = pattern.size() - static_cast<std::size_t>(suffixLength);
    // For "dirXXXXXX.tmp" with suffixLength 4, end points at ".tmp" and the six bytes before it
    // must be "XXXXXX".
    if (suffixLength < 0 || end < 6 || pattern.compare(end - 6, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Each of the six places gets one of the 62 letters and digits.
        for (std::size_t i = end - 6; i < end; ++i) pattern[i] = letters[random() % 62];
        const int fd =
            _wopen(sjis::ToWide(pattern).c_str(),
                   _O_BINARY | _O_NOINHERIT | _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
        // Only a name clash tries again. Success or any other error returns at once, and after 100
        // clashes -1 comes back with errno still EEXIST.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool SyncFile(int fd) {
    return _commit(fd) == 0;  // FlushFileBuffers
}

bool CutFile(int fd, long long size) {
    return _chsize_s(fd, size) == 0;  // SetEndOfFile
}

long long FileSize(int fd) {
    return _filelengthi64(fd);
}

bool MoveOver(const std::string& from, const std::string& to) {
    return MoveFileExW(sjis::ToWide(from).c_str(), sjis::ToWide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool TakeOwnershipOf(int, const std::string&) {
    return true;
}

std::string FollowLinks(const std::string& path) {
    return path;  // MoveFileExW replaces a link itself; links to setup.ini are not expected
}

std::vector<std::string> FilesIn(const std::string& directory, std::string_view prefix,
                                 std::string_view suffix) {
    std::vector<std::string> paths;
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileW(sjis::ToWide(PathInDirectory(directory, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return paths;
    do {
        // Folders and reparse points such as links are skipped, like the lstat and S_ISREG test on
        // Linux.
        constexpr DWORD notRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (found.dwFileAttributes & notRegular) continue;
        const auto name =
            sjis::FromWideExactly(found.cFileName);  // a name we cannot spell is not ours
        if (name && NameFits(*name, prefix, suffix))
            paths.push_back(PathInDirectory(directory, *name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // Sorted by the bytes of the full path, the same on both systems.
    std::ranges::sort(paths);
    return paths;
}

bool MakeDirectory(const std::string& path) {
    return _wmkdir(sjis::ToWide(path).c_str()) == 0;
}

bool RemoveEmptyDirectory(const std::string& path) {
    return _wrmdir(sjis::ToWide(path).c_str()) == 0;
}

bool SyncToDisk(const std::string& path) {
    // Flushing needs a handle that may write; nothing is written through it.
    const HANDLE file = CreateFileW(sjis::ToWide(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool synced = FlushFileBuffers(file) != 0;
    // The handle is closed even when the flush failed, and both must succeed.
    return CloseHandle(file) != 0 && synced;
}

bool SyncFolder(const std::string&) {
    return true;
}

bool MakeFilePrivate(const std::string&) {
    return true;
}

#else

// Logs and setup.ini hold mail texts and a password: a new file is readable by its owner only.
constexpr mode_t kPrivateMode = 0600;

int OpenFile(const std::string& path, OpenFor purpose) {
    int flags = O_CLOEXEC;
    switch (purpose) {
        case OpenFor::Reading:
            flags |= O_RDONLY;
            break;
        case OpenFor::Appending:
            flags |= O_WRONLY | O_APPEND | O_CREAT;
            break;
        case OpenFor::Rewriting:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case OpenFor::Creating:
            flags |= O_WRONLY | O_CREAT | O_EXCL;
            break;
    }
    // The mode applies only when the file is created, narrowed further by the umask. An existing
    // file keeps its mode.
    return open(path.c_str(), flags, kPrivateMode);
}

std::FILE* OpenFileStream(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

int CreateUniqueFile(std::string& pattern, int suffixLength) {
    // mkostemps replaces the six X's before the suffix and opens with O_EXCL, retrying names on
    // clashes itself.
    return mkostemps(pattern.data(), suffixLength, O_CLOEXEC);  // mode 0600
}

bool SyncFile(int fd) {
    // fdatasync writes the data and the metadata needed to read it back, but not, for example,
    // access times.
    return fdatasync(fd) == 0;
}

bool CutFile(int fd, long long size) {
    return ftruncate(fd, size) == 0;
}

long long FileSize(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 ? info.st_size : -1;
}

bool MoveOver(const std::string& from, const std::string& to) {
    // rename replaces the target in one step on the same filesystem, and fails across filesystems.
    return rename(from.c_str(), to.c_str()) == 0;
}

bool TakeOwnershipOf(int fd, const std::string& original) {
    // Private after every save, whatever it was: it may hold a password.
    const bool ok = fchmod(fd, kPrivateMode) == 0;
    struct stat old {};
    if (ok && stat(original.c_str(), &old) == 0)
        (void)!fchown(fd, old.st_uid, old.st_gid);  // keep the owner if allowed
    return ok;
}

std::string FollowLinks(const std::string& path) {
    char resolved[PATH_MAX];
    // realpath fails when the file does not exist yet, and the path is then returned as given.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::vector<std::string> FilesIn(const std::string& directory, std::string_view prefix,
                                 std::string_view suffix) {
    std::vector<std::string> paths;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return paths;
    while (const dirent* entry = readdir(dir)) {
        // The name is tested before lstat so that non-matching entries cost no system call. lstat
        // does not follow links, so symbolic links are left out.
        if (!NameFits(entry->d_name, prefix, suffix)) continue;
        std::string path = PathInDirectory(directory, entry->d_name);
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) paths.push_back(path);
    }
    closedir(dir);
    std::ranges::sort(paths);
    return paths;
}

bool MakeDirectory(const std::string& path) {
    return mkdir(path.c_str(), 0700) == 0;
}

bool RemoveEmptyDirectory(const std::string& path) {
    return rmdir(path.c_str()) == 0;
}

bool SyncToDisk(const std::string& path) {
    // A read-only descriptor is enough for fdatasync on Linux.
    const int fd = OpenFile(path, OpenFor::Reading);
    if (fd < 0) return false;
    const bool synced = SyncFile(fd);
    return close(fd) == 0 && synced;
}

bool MakeFilePrivate(const std::string& path) {
    return chmod(path.c_str(), kPrivateMode) == 0;
}

bool SyncFolder(const std::string& directory) {
    // O_DIRECTORY makes the open fail for anything but a folder. fsync on the folder makes its
    // entries, such as a newly created or renamed name, durable.
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

#endif
