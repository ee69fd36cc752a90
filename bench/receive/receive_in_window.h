// The receive as a user waits for it, shared by the receive benchmarks: the real program in
// its GTK window, and Python's poplib on the same mailbox.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "desktop.h"
#include "test_servers.h"

namespace bench {

// VmRSS or VmHWM of a process, in KiB.
long MemoryKiB(pid_t pid, const char* field);

// Runs a Python script that prints the seconds it measured itself; 0 when it printed none.
double PythonSeconds(const std::string& script);

// Seconds poplib needs to fetch every mail of alice (password secret1) in one session on
// 127.0.0.1:port, by its own clock, without its start-up.
double PoplibSeconds(int port);

struct ProgramRun {
    double seconds = 0;  // 0: the window did not come up
    long idleKiB = 0;
    long peakKiB = 0;
};

// One receive in the program's window (the program and its setup.ini in `folder`), from the
// key press to Dovecot's logout line.
ProgramRun ReceiveInWindow(e2e::Desktop& desktop, const std::string& folder,
                           const testservers::Dovecot& dovecot);

// "what: min M  median M  max M"
void PrintSpread(const char* what, std::vector<double> values);

}  // namespace bench
