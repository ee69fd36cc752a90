// sendmail.log: one record per confirmed send, whatever its outcome.
#pragma once

#include <string>

#include "recipients/recipient_line.h"
#include "send/send_job.h"

// Appends the record of job to the log at path, stamped with the current local time.
// True only when the whole record reached the file.
bool AppendSendRecord(const std::string& path, const SendJob& job, const RecipientLists& lists);
