// What a mail link fills in when the compose window opens.
#pragma once

#include <string>

// Shift-JIS texts, the body's line breaks as CR LF. An empty field leaves its box as it
// would be.
struct MailDraft {
    std::string destination, subject, body;
};
