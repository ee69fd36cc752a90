#include "platform/delete_file.h"

#include <unistd.h>

#include <cerrno>

bool DeleteFile(const std::string& path) {
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}
