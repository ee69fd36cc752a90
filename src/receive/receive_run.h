// The receive run: every waiting mail is fetched over POP3, decoded and appended to
// popmail.log as one record, on whatever thread calls it.
//
// No mail is lost on the way: a mail leaves the server only once its record is in the log,
// and the log is on the disk, before the QUIT that commits the deletions. A mail that cannot
// be decoded still gets a record (its header lines and the name of its kept file). When a
// record cannot be written, or the run is cancelled, the session is dropped without QUIT,
// so the server keeps every mail of the run.
//
// Where the server offers UIDL, the ids of logged mails go into a journal beside the log
// (uid_journal.h): the run after one that broke off deletes (in delete mode) or passes over
// the mails that one logged instead of logging them again. Only one run at a time works on
// the folder (a lock file beside the log); a record a crash left torn is cut off first.
#pragma once

#include <string>

#include "platform/run_progress.h"

struct ReceiveRequest {
    std::string server;    // as typed
    std::string user;      // as typed
    std::string password;  // as typed; stored so, and sent with the APOP prefix when asked
    bool apop = false;
    bool deleteOnServer = false;
    bool newOnly = false;  // a mail already logged once (known by its UIDL) is not logged again
};

struct ReceiveOutcome {
    std::string status;  // the status line's text
    int received = 0;
};

// Stores the settings, then receives into the folder of the executable. Progress
// texts go to progress; a cancel there ends the run at once.
ReceiveOutcome RunReceive(const ReceiveRequest& request, RunProgress& progress);
