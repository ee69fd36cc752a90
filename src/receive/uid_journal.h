// The UIDL journal beside popmail.log (popmail.uidl): the unique ids of the mails that have
// been logged, so that no run logs a mail twice, not even after a run that broke off.
//
// Text, one entry per line, each ending in LF:
//   account <host> <user>     first line: the account the ids belong to; for another
//                             account the journal starts empty
//   P <uid>                   logged by a run that has not ended: its deletion on the
//                             server (delete mode) or the run's end (keep mode) is not
//                             confirmed. The next run does not log it again, and deletes it
//                             in delete mode.
//   S <uid>                   logged by a run that ended; skipped when only new mail is
//                             wanted.
//   L <offset> <uid>          appended just before the mail's record, which starts at that
//                             offset of the log. Read back, it is a P entry when the log goes
//                             on past the offset (the record is whole: a torn one has been
//                             cut off before), and dropped otherwise. So a crash between the
//                             record and its entry can neither lose the mail nor log it twice.
// A line cut short by a crash (no LF) is dropped when the journal is read. While a run goes
// on, entries are appended; at its end the journal is written anew in one step.
#pragma once

#include <map>
#include <set>
#include <string>

class UidJournal {
public:
    // Reads the journal at path (entries of another account are dropped) and writes it anew.
    // logSize: the size of the log, whose last record is whole.
    UidJournal(std::string path, std::string account, long long logSize);
    ~UidJournal();
    UidJournal(const UidJournal&) = delete;
    UidJournal& operator=(const UidJournal&) = delete;

    bool Pending(const std::string& uid) const;
    bool Known(const std::string& uid) const { return m_entries.contains(uid); }

    // Before the mail's record is appended at logOffset: "L logOffset uid" into the file.
    void Logging(const std::string& uid, long long logOffset);
    // After the record is whole in the log.
    void Logged(const std::string& uid) { m_entries[uid] = 'P'; }
    // What was appended goes to the disk.
    bool Sync();

    // Ends the run's entries and writes the journal anew. listed: the ids the server listed
    // (all of them when listingComplete); deleted: those whose deletion the server confirmed.
    // The pending ids of a run that ended become logged ones.
    void Finish(bool runEnded, bool listingComplete, const std::set<std::string>& listed,
                const std::set<std::string>& deleted);

private:
    void Begin();
    bool Rewrite();

    std::string m_path;
    std::string m_account;
    std::map<std::string, char> m_entries;  // uid -> 'P' or 'S'
    int m_fd = -1;                          // open for appending once written anew
};
