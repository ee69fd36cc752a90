// The fields of one send, as the compose window gathers them.
#pragma once

#include <cstddef>
#include <string>

struct SendJob {
    // Sizes of the buffers the typed fields were designed around, terminating zero included:
    // a longer text arrives cut to size - 1 bytes, never inside a double-byte character. The
    // fields read from setup.ini come cut to their keys' capacities (setup_keys.h).
    static constexpr std::size_t LineSize = 8000;
    static constexpr std::size_t SubjectSize = 520;
    static constexpr std::size_t BodySize = 50000;

    std::string sender;           // setup_key::From, read at send time
    std::string destinationLine;  // the destination box as typed; stored back as setup_key::To
    std::string recipients;       // the recipient argument of the mail library
    std::string subject;
    std::string body;  // line breaks as CR LF, as the body box holds them
    std::string server;
    std::string smtpUser;      // setup_key::SmtpUser; empty: the server takes mail without login
    std::string smtpPassword;  // setup_key::SmtpPassword; never logged
    std::string error;  // the library's reason for the last failed send; empty after a success
};
