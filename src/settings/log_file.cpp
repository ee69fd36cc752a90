#include "settings/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_error.h"
#include "platform/process.h"
#include "settings/settings_file.h"
#include "text/sjis.h"

namespace {

// The logs hold mail texts; like setup.ini, a new one is readable by its owner only.
constexpr mode_t NewLogMode = 0600;
// Pending text is written once it reaches this size.
constexpr std::size_t WriteBlock = 1 << 16;

}  // namespace

char* FormatTimestamp(char* out) {
    return FormatTimestamp(out, std::time(nullptr));
}

char* FormatTimestamp(char* out, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%d年%02d月%02d日%02d時%02d分%02d秒", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // The caller's 29 bytes bound the text even for a year of more than four digits.
    const std::string_view fitting = sjis::CutToBytes(text, 28);
    std::memcpy(out, fitting.data(), fitting.size());
    out[fitting.size()] = '\0';
    return out;
}

RecordStream::RecordStream(const std::string& path)
    : m_fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, NewLogMode)),
      m_ok(m_fd >= 0) {
    struct stat info {};
    if (m_ok && fstat(m_fd, &info) == 0) m_start = info.st_size;
    m_pending.reserve(WriteBlock + 2);
}

RecordStream::~RecordStream() {
    Close();
}

RecordStream& RecordStream::operator<<(std::string_view text) {
    for (const char c : text) {
        if (c == '\n') m_pending += '\r';
        m_pending += c;
        if (m_pending.size() >= WriteBlock) Flush();
    }
    return *this;
}

RecordStream& RecordStream::EndLine() {
    *this << "\n";
    Flush();
    return *this;
}

void RecordStream::Flush() {
    std::string_view rest = m_pending;
    while (m_fd >= 0 && m_ok && !rest.empty()) {
        const ssize_t written = write(m_fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            m_ok = false;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    m_pending.clear();
}

bool RecordStream::Close() {
    if (m_fd >= 0) {
        Flush();
        // A torn record would glue the next record's separator to its cut line.
        if (!m_ok) (void)!ftruncate(m_fd, m_start);
        if (close(m_fd) != 0) m_ok = false;
        m_fd = -1;
    }
    return m_ok;
}

void ShowLogFile(const char* name) {
    const std::string log = ModuleFilePath(name);
    const std::string viewer = ModuleFilePath("mirunero-logview");
    // A failure to start the viewer is not reported, as nothing is lost by it.
    if (!log.empty() && !viewer.empty()) StartDetached(viewer, {log});
}

void ClearLogFile(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, NewLogMode);
    if (fd < 0) throw FileError(path, std::strerror(errno));
    close(fd);
}
