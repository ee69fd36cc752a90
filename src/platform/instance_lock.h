// One running copy of the program per folder of files: the first copy holds the folder's
// lock for as long as it runs; a later copy finds it held and asks the holder to come to the
// front, instead of opening windows of its own on the same setup.ini and logs.
#pragma once

#include <string>

#include "platform/file_lock.h"

#ifndef _WIN32
#include <csignal>

// What a later copy sends the holder on Linux; the holder brings its windows to the front.
constexpr int kBringToFrontSignal = SIGUSR1;
#endif

class InstanceLock {
public:
    enum class Result {
        Taken,
        HeldByAnother,  // a running copy has it
        Unavailable,    // the lock file cannot be made; nothing is known of other copies
    };

    Result Take(const std::string& folder);

    // Asks the copy that holds the lock of folder to bring its windows to the front. True
    // when it was asked.
    static bool BringHolderToFront(const std::string& folder);

private:
    FileLock m_lock;  // goes with the process, too
};
