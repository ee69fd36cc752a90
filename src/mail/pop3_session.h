// The POP3 session that BPOP3 keeps open in slot 0 of its MailArray between calls.
#pragma once

#include "mail/mail.h"

namespace mail {

// A larger message stays on the server: it would fill the disk and the log, and a phone
// sends nothing that size. Tests lower it.
long long& MaxMessageBytes();

// Ends the session kept in slot 0, if any: QUIT (which commits the deletions) when the
// connection still works, and slot 0 emptied.
void EndPop3Session(MailArray* array);
// Ends it without QUIT, so that the server carries out none of its deletions.
void AbandonPop3Session(MailArray* array);

}  // namespace mail
