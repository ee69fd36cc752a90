// The receive run: every waiting mail is fetched over POP3, decoded and appended to
// popmail.log as one record, on whatever thread calls it.
//
// No mail is lost on the way: a mail leaves the server only once its record is in the log,
// and the log is on the disk, before the QUIT that commits the deletions. A mail that cannot
// be decoded still gets a record (its header lines and the name of its kept file). When a
// record cannot be written, or the run is cancelled, the session is dropped without QUIT,
// so the server keeps every mail of the run.
#pragma once

#include <string>

#include "platform/run_progress.h"

struct ReceiveRequest {
    std::string server;    // as typed
    std::string user;      // as typed
    std::string password;  // as typed; stored so, and sent with the APOP prefix when asked
    bool apop = false;
    bool deleteOnServer = false;
};

struct ReceiveOutcome {
    std::string status;  // the status line's text
    int received = 0;
};

// Stores the three settings, then receives into the folder of the executable. Progress
// texts go to progress; a cancel there ends the run at once.
ReceiveOutcome RunReceive(const ReceiveRequest& request, RunProgress& progress);
