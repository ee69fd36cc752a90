// The fields of one send, as the compose window gathers them.
#pragma once

#include <cstddef>
#include <string>

struct SendJob {
    // Sizes of the buffers the fields were designed around, terminating zero included: a
    // longer text arrives cut to size - 1 bytes, never inside a double-byte character.
    static constexpr std::size_t SenderSize = 520;
    static constexpr std::size_t LineSize = 8000;
    static constexpr std::size_t SubjectSize = 520;
    static constexpr std::size_t BodySize = 50000;
    static constexpr std::size_t ServerSize = 520;

    std::string sender;           // key "from" of setup.ini, read at send time
    std::string destinationLine;  // the destination box as typed; stored back as key "to"
    std::string recipients;       // the recipient argument of the mail library
    std::string subject;
    std::string body;  // line breaks as CR LF, as the body box holds them
    std::string server;
    std::string smtpUser;      // key "smtpuser"; empty: the server takes mail without login
    std::string smtpPassword;  // key "smtppass"; never logged
    std::string error;  // the library's reason for the last failed send; empty after a success
};
