#include "platform/file_lock.h"

#ifdef _WIN32
#include <windows.h>

#include "text/wide.h"

FileLock::~FileLock() {
    if (m_handle != nullptr) CloseHandle(m_handle);
}

FileLock::Result FileLock::TryLock(const std::string& path) {
    // Opened without sharing: a second open fails until this handle is closed.
    const HANDLE handle = CreateFileW(sjis::ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? Busy : Failed;
    m_handle = handle;
    return Taken;
}

#else
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

FileLock::~FileLock() {
    if (m_fd >= 0) close(m_fd);
}

FileLock::Result FileLock::TryLock(const std::string& path) {
    const int fd = OpenFile(path, OpenFor::Appending);
    if (fd < 0) return Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? Busy : Failed;
    }
    m_fd = fd;
    return Taken;
}

#endif
