// Content-Transfer-Encodings undone line by line as the body streams past.
#pragma once

#include <memory>
#include <string_view>

#include "mime/charset.h"

namespace mime {

class TransferDecoder {
public:
    virtual ~TransferDecoder() = default;
    // One piece of a body line; lineEnds when the line's break follows it (a line longer
    // than the read buffer arrives in several pieces).
    virtual void Line(std::string_view piece, bool lineEnds) = 0;
    // Ends the content and closes the sink. The break after the last line belongs to the
    // content at the end of a message, but to the delimiter line when one follows.
    virtual void Close(bool lastBreakIsContent) = 0;
};

// base64 and quoted-printable (any case); anything else (7bit, 8bit, binary, unknown)
// passes as it stands, with CR LF between lines.
std::unique_ptr<TransferDecoder> MakeTransferDecoder(std::string_view encoding, ByteSink& next);

// 7bit, 8bit, binary or none: the content is the lines as they stand.
bool IsIdentityEncoding(std::string_view encoding);

}  // namespace mime
