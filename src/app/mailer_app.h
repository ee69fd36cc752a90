// The application object: chooses the mode once at start and runs that mode's main window.
#pragma once

#include "app/command_line.h"

class CMailerApp {
public:
    // What the command line asked for; read by InitInstance.
    void SetCommandLine(CommandLine line) { m_commandLine = std::move(line); }

    // Checks that sockets can be used and that the program's folder can hold its files,
    // lets a copy already running on that folder come to the front instead, reads the Shift
    // key once and runs the main window of the chosen mode (the receive window while Shift
    // is held or --receive was given, the compose window otherwise, filled in from a mail
    // link) until it closes. Always false: there is nothing left to run afterwards.
    bool InitInstance();

private:
    CommandLine m_commandLine;
};
