// An exclusive lock held through a file, so that two copies of the program do not work on
// the same folder at once. The system drops it when the process ends, however it ends.
#pragma once

#include <string>

class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    enum Result { Taken, Busy, Failed };
    // Takes the lock on the file at path (created when missing): Busy when another process
    // holds it, Failed when the file cannot be opened.
    Result TryLock(const std::string& path);
    // Replaces the held file's content with text (who holds it), for others to read.
    void Hold(const std::string& text);

private:
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
