// Turning the bytes of a Shift-JIS log into the text the viewer shows.
#pragma once

#include <string>
#include <string_view>

namespace logview {

// UTF-8 text of a Shift-JIS log. The logs are written with CR LF line ends, and a record
// written through a text-mode stream ends in CR CR LF; each such run of CRs before an LF,
// and a CR standing alone, is one line break.
std::string DecodeLog(std::string_view sjisBytes);

}  // namespace logview
