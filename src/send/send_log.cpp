#include "send/send_log.h"

#include <string_view>

#include "settings/log_file.h"

namespace {

// Labels are ten characters, so that further addresses line up under the first.
void WriteAddresses(RecordStream& log, std::string_view label, const std::string& list) {
    if (!list.empty()) (log << label << LogAddressList(list)).EndLine();
}

// A one-line field as one line of the log: a line break pasted into it cannot start a line
// that looks like a field of its own.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

bool AppendSendRecord(const std::string& path, const SendJob& job, const RecipientLists& lists) {
    char timestamp[100];
    FormatTimestamp(timestamp);

    RecordStream log(path);
    (log << kLogRecordSeparator).EndLine();
    (log << "[ time  ] " << timestamp).EndLine();
    (log << "[ from  ] " << job.sender).EndLine();
    WriteAddresses(log, "[ to    ] ", lists.to);
    WriteAddresses(log, "[ cc    ] ", lists.cc);
    WriteAddresses(log, "[ bcc   ] ", lists.bcc);
    (log << "[subject] " << OneLine(job.subject)).EndLine();
    (log << "[ body  ] ").EndLine();
    (log << job.body).EndLine();
    if (!job.error.empty()) (log << "[ error ] " << job.error).EndLine();
    (log << kLogRecordSeparator).EndLine();
    return log.Close();
}
