// Decoding a saved message into the lines of the receive log.
#pragma once

#include <string>

#include "mail/connection.h"
#include "mime/mime_lines.h"

namespace mime {

class AttachmentFolder;

// Reads the message in the file at path (as the POP3 server sent it) and adds its lines:
// Date, From, To, Cc and Subject, an empty line, then the text of the message, with one line
// for each attachment, which is saved into folder and named by its path there; a forwarded
// mail inside shows the same way where it stands. False, with a reason, when the file cannot
// be read or an attachment cannot be saved (nothing of it is left in the folder then).
bool DecodeMessageFile(const char* path, MessageLines& lines, AttachmentFolder& folder,
                       std::string& reason);
// The same for a message from any byte source; a read error ends it where it broke off.
// Without a folder an attachment's line gives its name, and it is not saved.
void DecodeMessage(mail::ByteSource& source, MessageLines& lines,
                   AttachmentFolder* folder = nullptr);

}  // namespace mime
