#include "platform/file_lock.h"

#ifdef _WIN32
#include <windows.h>

#include "text/wide.h"

FileLock::~FileLock() {
    if (m_handle != nullptr) CloseHandle(m_handle);
}

FileLock::Result FileLock::TryLock(const std::string& path) {
    // Shared for reading only: a second open for writing fails until this handle is closed.
    const HANDLE handle =
        CreateFileW(sjis::ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? Busy : Failed;
    m_handle = handle;
    return Taken;
}

void FileLock::Hold(const std::string& text) {
    DWORD written = 0;
    SetFilePointer(m_handle, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(m_handle);
    WriteFile(m_handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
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

void FileLock::Hold(const std::string& text) {
    // Without it the lock holds all the same; others only cannot tell who has it.
    if (ftruncate(m_fd, 0) == 0) (void)!write(m_fd, text.data(), text.size());
}

#endif
