/*
 * Removes a file by path, counting a file that is already absent as removed.
 */
#include "platform/delete_file.h"

#ifdef _WIN32
#include <windows.h>

#include "text/wide.h"
#undef DeleteFile  // the system's name for DeleteFileA
#else
#include <unistd.h>

#include <cerrno>
#endif

bool DeleteFile(const std::string& path) {
#ifdef _WIN32
    if (DeleteFileW(sjis::ToWide(path).c_str())) return true;
    const DWORD error = GetLastError();
    // A missing file or a missing folder on its path both mean there is nothing left to remove.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
#else
    return unlink(path.c_str()) == 0 || errno == ENOENT;
#endif
}
