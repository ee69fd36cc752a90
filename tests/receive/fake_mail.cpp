/*
 * Implements the mail library's functions over one shared MailLibrary record. Most calls append
 * their name to calls; BPOP3 and BMIME also record their arguments, remember the array they were
 * handed and clear slots 1 onward before filling them. BPOP3 answers from mails, uids and failure
 * and writes mail-n.eml files, which BMIME finds again by the number in their name. BInterrupt
 * sets a flag outside the record that BPOP3 and WaitUntilInterrupted read, possibly from another
 * thread; Reset restores both the record and the flag.
 */
#include "fake_mail.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include <unistd.h>

#include "platform/executable_path.h"

namespace fake {
namespace {

MailLibrary library;

// Slot 0 is never touched; slots 1 onward are freed and nulled, so a later free never sees a stale
// pointer.
void ClearSlots(MailArray* array) {
    for (int i = 1; i < MailArraySlots; ++i) {
        std::free(array->slot[i]);
        array->slot[i] = nullptr;
    }
}

// The previous string is freed first, so refilling a slot never leaks; ClearSlots frees the copy
// later.
void SetSlot(MailArray* array, int i, const std::string& text) {
    std::free(array->slot[i]);
    array->slot[i] = strdup(text.c_str());
}

void WriteError(char* error, const std::string& text) {
    std::snprintf(error, MailErrorBytes, "%s", text.c_str());
}

std::string ArrayName(const MailArray* array) {
    if (array == library.retrievalArray) return "retrieval";
    if (array == library.decodeArray) return "decode";
    return "other";
}

}  // namespace

MailLibrary& Library() {
    return library;
}

// Interrupted lives outside the record, so it is cleared separately; otherwise one test's cancel
// would make every BPOP3 in the next test fail.
void Reset() {
    library = MailLibrary{};
    Interrupted() = false;
}

std::atomic<bool>& Interrupted() {
    static std::atomic<bool> interrupted{false};
    return interrupted;
}

// Checks every 10 ms and gives up after 500 checks, about 5 s.
void WaitUntilInterrupted() {
    for (int waited = 0; !Interrupted() && waited < 5000; waited += 10) usleep(10000);
}

}  // namespace fake

using fake::library;

int BSendMail(const char*, const char*, const char*, const char*, const char*, const char*,
              char* error) {
    fake::WriteError(error, "not in receive mode");
    return 0;
}

int BPOP3(const char* server, const char* user, const char* password, const char* command,
          const char* directory, MailArray* array, char* error) {
    library.calls.push_back("BPOP3");
    library.pop3Calls.push_back({server, user, password, command, directory});
    library.retrievalArray = array;
    fake::ClearSlots(array);
    // For "SAVE 3" the verb is "SAVE" and the number is 3, read from the sixth character on.
    const std::string verb = std::string(command).substr(0, 4);
    // "QUIT" has no number after it.
    const int number = std::strlen(command) > 5 ? std::atoi(command + 5) : 0;
    const bool saves = verb == "SAVE" || verb == "SAVD";
    // The hook runs before the interrupt check, so a hook that waits for a cancel gets "Cancelled"
    // on this same call.
    if (saves && library.beforeRetrieve) library.beforeRetrieve(number);
    if (fake::Interrupted()) {
        fake::WriteError(error, "Cancelled");
        return 0;
    }
    const bool exists = number >= 1 && number <= static_cast<int>(library.mails.size());
    // As the real library drops a session whose connection was lost, QUIT then fails.
    if (verb == "QUIT") {
        const bool lost = library.failure && library.failure->starts_with("Connection lost");
        if (lost) fake::WriteError(error, "No session to end");
        return lost ? 0 : 1;
    }
    if (verb == "DELE" && exists) return 1;
    // With no failure set, a number past the last still reaches the uids check, so an empty uids
    // list answers "No UIDL" either way.
    if (verb == "UIDL" && (exists || !library.failure)) {
        if (library.uids.empty()) {
            fake::WriteError(error, "No UIDL (the server offers none)");
            return 0;
        }
        if (exists) {
            fake::SetSlot(array, 1, library.uids.at(number - 1));
            return 1;
        }
    }
    if (!exists) {
        fake::WriteError(error,
                         library.failure.value_or(std::to_string(number) + " does not exist."));
        return 0;
    }
    const std::string file = PathInDirectory(directory, "mail-" + std::to_string(number) + ".eml");
    const std::string& saved = library.mails[number - 1].saved;
    // Mail 2 with no saved text is written as "mail 2\n".
    std::ofstream(file, std::ios::binary)
        << (saved.empty() ? "mail " + std::to_string(number) + "\n" : saved);
    library.savedFiles.push_back(file);
    fake::SetSlot(array, 1, file);
    return 1;
}

int BMIME(const char* command, const char* file, const char* directory, MailArray* array,
          char* error) {
    library.calls.push_back("BMIME");
    library.mimeCalls.push_back({command, file, directory});
    library.decodeArray = array;
    fake::ClearSlots(array);
    const std::string name(file);
    const std::size_t dash = name.rfind('-');
    // For ".../mail-12.eml", atoi reads from just after the last dash and stops at the dot, giving
    // 12; at() throws for a number outside mails.
    const int number = std::atoi(name.c_str() + dash + 1);
    const fake::Mail& mail = library.mails.at(number - 1);
    if (mail.outOfMemory) throw std::bad_alloc();
    for (std::size_t i = 0; i < mail.lines.size() && i + 1 < MailArraySlots; ++i) {
        fake::SetSlot(array, static_cast<int>(i) + 1, mail.lines[i]);
    }
    const int result = mail.decodeResult.value_or(static_cast<int>(mail.lines.size()));
    if (result <= 0) fake::WriteError(error, mail.decodeError);
    return result;
}

int BFreeArray(MailArray* array) {
    library.calls.push_back("BFreeArray " + fake::ArrayName(array));
    fake::ClearSlots(array);
    return 1;
}

// A zero argument leaves the flag as it is; only Reset clears it.
int BInterrupt(int interrupt) {
    if (interrupt) fake::Interrupted() = true;
    return 1;
}

int BAbandonPOP3(MailArray* array) {
    library.calls.push_back("BAbandonPOP3 " + fake::ArrayName(array));
    fake::ClearSlots(array);
    return 1;
}
