// A stand-in for the mail library in the window tests: a mailbox of already decoded mails,
// and a record of every call the window makes.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mail/mail.h"

namespace fake {

struct Mail {
    std::vector<std::string> lines;                  // what BMIME puts into the array
    std::optional<int> decodeResult = std::nullopt;  // BMIME's result; none: the number of lines
    bool outOfMemory = false;                        // BMIME throws std::bad_alloc
    std::string saved = "";                          // the saved file; none: "mail n"
    std::string decodeError = "nothing decoded";     // BMIME's reason when it fails
};

struct Pop3Call {
    std::string server, user, password, command, directory;
};

struct MimeCall {
    std::string command, file, directory;
};

// The fake mailbox: BPOP3 saves mail n (from 1) into mail-n.eml under the directory
// it is given and names it in slot 1; a number past the last fails with the reason failure,
// or "n does not exist." when there is none. "UIDL n" gives uids[n - 1], or "No UIDL" when
// uids is empty; "DELE n" and "QUIT" succeed.
struct MailLibrary {
    std::vector<Mail> mails;
    std::vector<std::string> uids;
    std::optional<std::string> failure;
    // Runs at each BPOP3 call that saves a mail, before it answers; the number it asks for.
    std::function<void(int number)> beforeRetrieve;

    std::vector<Pop3Call> pop3Calls;
    std::vector<MimeCall> mimeCalls;
    std::vector<std::string> savedFiles;  // every file BPOP3 saved, in order
    // "BPOP3", "BMIME", "BFreeArray retrieval", "BFreeArray decode", "BAbandonPOP3 retrieval";
    // an array that no BPOP3 or BMIME call was given is "other".
    std::vector<std::string> calls;
    const MailArray* retrievalArray = nullptr;
    const MailArray* decodeArray = nullptr;
};

// The one mailbox the fake functions use; reset by each test.
MailLibrary& Library();
void Reset();
// Set by BInterrupt (a cancelled run); while set, BPOP3 fails with "Cancelled".
std::atomic<bool>& Interrupted();
// Waits (at most 5 s) until a run is cancelled: a server that never answers.
void WaitUntilInterrupted();

}  // namespace fake
