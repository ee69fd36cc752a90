#include "platform/instance_lock.h"

#include "platform/executable_path.h"

#ifdef _WIN32
#include <windows.h>

#include "text/wide.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Holds the process id of the copy that has the lock, as decimal text.
constexpr const char* kLockFileName = ".mirunero.lock";

// The holder writes its id just after taking the lock: a copy started at that very moment
// waits a little for it.
template <class ReadId>
long WaitForHolderId(ReadId readId) {
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (const long id = readId(); id > 0) return id;
#ifdef _WIN32
        Sleep(50);
#else
        usleep(50'000);
#endif
    }
    return 0;
}

long IdFromText(const char* text, long length) {
    long id = 0;
    for (long i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        id = id * 10 + (text[i] - '0');
    return id;
}

}  // namespace

InstanceLock::Result InstanceLock::Take(const std::string& folder) {
    switch (m_lock.TryLock(PathInDirectory(folder, kLockFileName))) {
        case FileLock::Busy:
            return Result::HeldByAnother;
        case FileLock::Failed:
            return Result::Unavailable;
        case FileLock::Taken:
            break;
    }
#ifdef _WIN32
    m_lock.Hold(std::to_string(GetCurrentProcessId()));
#else
    m_lock.Hold(std::to_string(getpid()));
#endif
    return Result::Taken;
}

#ifdef _WIN32

namespace {

struct Search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM searchPointer) {
    auto* search = reinterpret_cast<Search*>(searchPointer);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window) ||
        GetWindow(window, GW_OWNER) != nullptr)
        return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

bool InstanceLock::BringHolderToFront(const std::string& folder) {
    const std::wstring path = sjis::ToWide(PathInDirectory(folder, kLockFileName));
    const long id = WaitForHolderId([&] {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 0L;
        char text[32];
        DWORD length = 0;
        ReadFile(file, text, sizeof text, &length, nullptr);
        CloseHandle(file);
        return IdFromText(text, static_cast<long>(length));
    });
    if (id <= 0) return false;
    // The holder's window may appear a moment after the lock was taken.
    Search search{static_cast<DWORD>(id), nullptr};
    WaitForHolderId([&] {
        EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr ? 1L : 0L;
    });
    if (search.found == nullptr) return false;
    if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
    // The window in front is the dialog or message box the main window is waiting for.
    return SetForegroundWindow(GetLastActivePopup(search.found)) != 0;
}

#else

bool InstanceLock::BringHolderToFront(const std::string& folder) {
    const std::string path = PathInDirectory(folder, kLockFileName);
    const long id = WaitForHolderId([&] {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0L;
        char text[32];
        const ssize_t length = read(fd, text, sizeof text);
        close(fd);
        return IdFromText(text, static_cast<long>(length));
    });
    return id > 0 && kill(static_cast<pid_t>(id), kBringToFrontSignal) == 0;
}

#endif
