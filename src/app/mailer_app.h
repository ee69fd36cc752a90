// The application object: chooses the mode once at start and runs that mode's main window.
#pragma once

class CMailerApp {
public:
    // Checks that sockets can be used, reads the Shift key once and runs the main window of
    // the chosen mode (the receive window while Shift is held, the compose window otherwise)
    // until it closes. Always false: there is nothing left to run afterwards.
    bool InitInstance();
};
