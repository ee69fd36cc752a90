// The send run: one mail through the mail library and its record in sendmail.log, on
// whatever thread calls it.
#pragma once

#include "platform/run_progress.h"
#include "recipients/recipient_line.h"
#include "send/send_job.h"

struct SendOutcome {
    bool sent = false;
    bool logged = false;  // the record is in sendmail.log
    std::string status;   // the status line's text
};

// Stores the sender and the destination line in setup.ini (so they are remembered even when
// the send fails), sends job, sets job.error, and appends the record. A cancel in progress
// ends the library's wait at once; the mail then counts as not sent.
SendOutcome RunSend(SendJob& job, const RecipientLists& lists, RunProgress& progress);
