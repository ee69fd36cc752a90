// What the command line asks for: the mode, a mail link to fill the compose window with,
// or one of the informational options.
#pragma once

#include <string>
#include <string_view>

#include "send/mail_draft.h"

struct CommandLine {
    enum class Action {
        Run,      // open the main window of the mode
        Help,     // print the usage and end
        Version,  // print the version and end
        Unknown,  // an argument that is none of the above: say so and end with an error
    };
    Action action = Action::Run;
    bool receive = false;
    MailDraft draft;       // from a mailto: link
    std::string argument;  // the argument not understood
};

// argv[1] onwards, as the system passes them.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// A mailto: link (RFC 6068): its addresses and its to, cc, bcc, subject and body fields,
// percent-decoded from UTF-8 into Shift-JIS, as the compose window shows them (line breaks
// of the body as CR LF). Other fields are passed over.
MailDraft DraftFromMailto(std::string_view url);

// The text of --help (ASCII, so that any terminal shows it).
std::string_view UsageText();
