#include "settings/log_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/executable_path.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system_text.h"
#include "settings/settings_file.h"
#include "text/sjis.h"

namespace {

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
    : m_fd(OpenFile(path, OpenFor::Appending)), m_ok(m_fd >= 0) {
    if (m_ok) m_start = FileSize(m_fd);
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
        if (!m_ok && m_start >= 0) CutFile(m_fd, m_start);
        if (close(m_fd) != 0) m_ok = false;
        m_fd = -1;
    }
    return m_ok;
}

void ShowLogFile(const char* name) {
    const std::string log = ModuleFilePath(name);
#ifdef _WIN32
    const std::string viewer = "notepad.exe";  // where Windows users read a text file
#else
    // Installed or copied, the viewer lies beside the program, wherever the logs are.
    const std::string viewer = PathInDirectory(DirectoryOf(ExecutablePath()), "mirunero-logview");
#endif
    // A failure to start the viewer is not reported, as nothing is lost by it.
    if (!log.empty() && !viewer.empty()) StartDetached(viewer, {log});
}

void ClearLogFile(const char* path) {
    const int fd = OpenFile(path, OpenFor::Rewriting);
    if (fd < 0) throw FileError(path, ErrorNumberText(errno));
    close(fd);
}
