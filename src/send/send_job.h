// The fields of one send, as the compose window gathers them.
#pragma once

#include <cstddef>
#include <string>

struct SendJob {
    // Sizes of the buffers the typed fields were designed around, terminating zero included:
    // a longer text arrives cut to size - 1 bytes, never inside a double-byte character. The
    // fields read from setup.ini come cut to their keys' capacities (setup_keys.h).
    static constexpr std::size_t kLineSize = 8000;
    static constexpr std::size_t kSubjectSize = 520;
    static constexpr std::size_t kBodySize = 50000;

    std::string sender;           // setup_key::kFrom, read at send time
    std::string destinationLine;  // the destination box as typed; stored back as setup_key::kTo
    std::string recipients;       // the recipient argument of the mail library
    std::string subject;
    std::string body;  // line breaks as CR LF, as the body box holds them
    std::string server;
    std::string smtpUser;      // setup_key::kSmtpUser; empty: the server takes mail without login
    std::string smtpPassword;  // setup_key::kSmtpPassword; never logged
    std::string error;  // the library's reason for the last failed send; empty after a success
};
