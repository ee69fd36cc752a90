// Turning the bytes of a Shift-JIS log into the text the viewer shows, from its end first.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace logview {

// UTF-8 text of a Shift-JIS log. The logs are written with CR LF line ends, and a record
// written through a text-mode stream ends in CR CR LF; each such run of CRs before an LF,
// and a CR standing alone, is one line break.
std::string DecodeLog(std::string_view sjisBytes);

// A log read backwards in pieces that each start at the beginning of a line, so that the
// newest records show at once however large the file has grown.
class LogReader {
public:
    // errno of the failure, 0 when the file is open.
    explicit LogReader(const std::string& path);
    int Error() const { return error_; }

    // True once everything before the pieces read so far has been read.
    bool AtStart() const { return start_ == 0; }
    // Bytes not read yet, before the pieces read so far.
    std::uint64_t BytesBefore() const { return start_; }
    // The decoded piece of about `bytes` bytes (more when a line is longer) just before the
    // pieces read so far; the first call reads the end of the file.
    std::string ReadEarlier(std::uint64_t bytes);

private:
    std::string ReadRange(std::uint64_t from, std::uint64_t to);

    std::ifstream file_;
    int error_ = 0;
    std::uint64_t start_ = 0;
};

}  // namespace logview
