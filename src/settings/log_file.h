// The two logs beside the executable (sendmail.log, popmail.log): Shift-JIS text with CR LF
// line ends, appended one record at a time, shown in the log viewer, and cleared.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// Local date and time as 2002年10月05日14時03分09秒 into out (at least 29 bytes); returns out.
char* FormatTimestamp(char* out);
char* FormatTimestamp(char* out, std::time_t when);

// Appends to a log: the file is created when missing and never truncated. Every '\n'
// written is stored as CR LF and every other byte unchanged, so a CR LF in the text arrives
// as CR CR LF. EndLine ends a line and flushes, so that line is in the file when it returns.
class RecordStream {
public:
    explicit RecordStream(const std::string& path);
    ~RecordStream();
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    RecordStream& operator<<(std::string_view text);
    RecordStream& EndLine();
    // True only if the file opened and every byte written reached it.
    bool Close();

private:
    void Flush();

    int m_fd;
    bool m_ok;
    std::string m_pending;
};

// Opens the log beside the executable in the log viewer (mirunero-logview, also beside the
// executable), by its full path, as a process of its own; returns at once. The log need not
// exist yet.
void ShowLogFile(const char* name);

// Makes the log at path empty, creating it when missing. Throws FileError naming the path
// when it cannot be created.
void ClearLogFile(const char* path);
