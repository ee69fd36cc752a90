/*
 * Holds the journal as a uid-to-state map, read from the file once and written back whole. The
 * constructor keeps the lines of the matching account and turns L lines into P entries. Begin then
 * removes leftover temporaries, and Rewrite replaces the file through a temporary moved over it
 * and reopens it for appending. Logging appends L lines during a run and Sync flushes them; Finish
 * prunes and promotes the entries, rewrites once more and closes the file.
 */
#include "receive/uid_journal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/delete_file.h"
#include "platform/executable_path.h"
#include "platform/files.h"

UidJournal::UidJournal(std::string path, std::string account, long long logSize)
    : m_path(std::move(path)), m_account("account " + std::move(account)) {
    std::FILE* file = OpenFileStream(m_path, "rb");
    if (file == nullptr) {
        Begin();
        return;
    }
    std::string line;
    bool ours = false;
    bool first = true;
    // Characters after the last LF never reach the checks below, so a line torn by a crash is
    // dropped.
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (first) {
            // Only the first line decides ownership: with another account every later line is
            // ignored, and the rewrite starts empty.
            ours = line == m_account;
        } else if (ours && line.size() > 2 && (line[0] == 'P' || line[0] == 'S') &&
                   line[1] == ' ') {
            m_entries[line.substr(2)] = line[0];
        } else if (ours && line.starts_with("L ")) {
            const std::size_t blank = line.find(' ', 2);
            const long long offset = std::atoll(line.c_str() + 2);
            // With a 500-byte log, "L 500 x" is dropped, because nothing was written at 500, while
            // "L 480 x" becomes P x, because the record at 480 is in the log.
            if (blank != std::string::npos && blank + 1 < line.size() && offset < logSize)
                m_entries[line.substr(blank + 1)] = 'P';
        }
        first = false;
        line.clear();
    }
    std::fclose(file);
    Begin();
}

void UidJournal::Begin() {
    // What a crash left of an earlier rewrite goes; then the journal is written anew, so that
    // no line cut short stays in it and an append costs no more than the append.
    for (const std::string& stale : FilesIn(DirectoryOf(m_path), FileNameOf(m_path) + ".", ""))
        DeleteFile(stale);
    Rewrite();
}

UidJournal::~UidJournal() {
    if (m_fd >= 0) close(m_fd);
}

bool UidJournal::Pending(const std::string& uid) const {
    const auto entry = m_entries.find(uid);
    return entry != m_entries.end() && entry->second == 'P';
}

bool UidJournal::Rewrite() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    std::string text = m_account + "\n";
    for (const auto& [uid, state] : m_entries) text += std::string(1, state) + " " + uid + "\n";
    std::string temporary = m_path + ".XXXXXX";
    const int fd = CreateUniqueFile(temporary, 0);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = SyncFile(fd) && ok;
    ok = close(fd) == 0 && ok;
    // On any failure the old journal stays and m_fd stays -1, so later Logging calls do nothing.
    if (!ok || !MoveOver(temporary, m_path)) {
        DeleteFile(temporary);
        return false;
    }
    m_fd = OpenFile(m_path, OpenFor::Appending);
    return m_fd >= 0;
}

void UidJournal::Logging(const std::string& uid, long long logOffset) {
    if (m_fd < 0) return;
    const std::string line = "L " + std::to_string(logOffset) + " " + uid + "\n";
    // A lost entry costs at worst a mail logged twice, never a mail lost.
    if (write(m_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        close(m_fd);
        m_fd = -1;
    }
}

bool UidJournal::Sync() {
    return m_fd < 0 || SyncFile(m_fd);
}

void UidJournal::Finish(bool runEnded, bool listingComplete, const std::set<std::string>& listed,
                        const std::set<std::string>& deleted) {
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        // An id the server no longer lists counts as gone only when the whole mailbox was listed;
        // otherwise it may simply lie past where the run stopped.
        const bool gone =
            deleted.contains(entry->first) || (listingComplete && !listed.contains(entry->first));
        if (gone) {
            entry = m_entries.erase(entry);
            continue;
        }
        if (runEnded) entry->second = 'S';
        ++entry;
    }
    Rewrite();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}
