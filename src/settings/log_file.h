// The two logs in the program's folder (sendmail.log, popmail.log): Shift-JIS text with CR LF
// line ends, appended one record at a time, shown in the log viewer, and cleared.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// The line that opens and closes every record of both logs.
constexpr std::string_view kLogRecordSeparator = "===============================================";

// Local date and time as 2002年10月05日14時03分09秒 into out (at least 29 bytes); returns out.
char* FormatTimestamp(char* out);
char* FormatTimestamp(char* out, std::time_t when);

// Appends to a log: the file is created when missing and never truncated. Every '\n'
// written is stored as CR LF and every other byte unchanged, so a CR LF in the text arrives
// as CR CR LF. EndLine ends a line and flushes, so that line is in the file when it returns.
// Text goes to the file in blocks as it comes, so a record of any size needs little memory.
// A record that cannot be written whole is cut off again, so the log stays a sequence of
// whole records.
class RecordStream {
public:
    explicit RecordStream(const std::string& path);
    ~RecordStream();
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    RecordStream& operator<<(std::string_view text);
    RecordStream& EndLine();
    // True only if the file opened and every byte written reached it; otherwise the file
    // is cut back to where this record began.
    bool Close();

private:
    void Flush();

    int m_fd;
    bool m_ok;
    long long m_start = 0;  // the file's size before this record
    std::string m_pending;
};

// Cuts off a record that a crash left torn at the end of the log at path, so that the next
// record does not glue onto it: the log then ends with its last whole record. A log of whole
// records, or one that does not exist, is left alone. False when a torn end could not be cut.
bool CutTornRecord(const std::string& path);

// Opens the log in the program's folder in the log viewer (mirunero-logview, beside the
// executable), by its full path, as a process of its own; returns at once. The log need not
// exist yet.
void ShowLogFile(const char* name);

// Makes the log at path empty, creating it when missing. Throws FileError naming the path
// when it cannot be created.
void ClearLogFile(const char* path);
