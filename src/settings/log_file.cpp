#include "settings/log_file.h"

#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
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
constexpr std::size_t kWriteBlock = 1 << 16;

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
    m_pending.reserve(kWriteBlock + 2);
}

RecordStream::~RecordStream() {
    Close();
}

RecordStream& RecordStream::operator<<(std::string_view text) {
    for (const char c : text) {
        if (c == '\n') m_pending += '\r';
        m_pending += c;
        if (m_pending.size() >= kWriteBlock) Flush();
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

bool CutTornRecord(const std::string& path) {
    const int fd = OpenFile(path, OpenFor::Reading);
    if (fd < 0) return true;
    const std::string closer = std::string(kLogRecordSeparator) + "\r\n";
    const std::string boundary = closer + closer;  // one record's end, the next one's start
    const long long size = FileSize(fd);
    // Reads the bytes at [from, from + count) of the file.
    auto read = [&](long long from, std::size_t count) {
        std::string bytes(count, '\0');
        std::size_t got = 0;
#ifdef _WIN32
        const bool placed = _lseeki64(fd, from, SEEK_SET) == from;
#else
        const bool placed = lseek(fd, from, SEEK_SET) == from;
#endif
        while (placed && got < count) {
            const auto n = ::read(fd, bytes.data() + got, static_cast<unsigned>(count - got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    };
    const long long tailSize = std::min<long long>(size, boundary.size() + 2);
    const std::string tail = read(size - tailSize, static_cast<std::size_t>(tailSize));
    // Whole: ends with a closing separator, and not with one that opens a record.
    const bool whole = size <= 0 || (tail.ends_with("\r\n" + closer) && !tail.ends_with(boundary));
    if (whole) {
        close(fd);
        return true;
    }
    // The torn record starts after the last boundary, or at the start of the log.
    long long cut = -1;
    constexpr long long kBlock = 1 << 20;
    for (long long end = size; end > 0 && cut < 0;) {
        const long long from = std::max<long long>(0, end - kBlock);
        const std::string block =
            read(from,
                 static_cast<std::size_t>(std::min<long long>(size, end + boundary.size()) - from));
        const std::size_t at = block.rfind(boundary);
        if (at != std::string::npos) cut = from + static_cast<long long>(at + closer.size());
        end = from;
    }
    if (cut < 0 && read(0, closer.size()) == closer) cut = 0;
    close(fd);
    if (cut < 0) return true;  // not a log of records: nothing is cut away from it
    const int writable = OpenFile(path, OpenFor::Appending);
    const bool cutOk = writable >= 0 && CutFile(writable, cut) && SyncFile(writable);
    if (writable >= 0) close(writable);
    return cutOk;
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
