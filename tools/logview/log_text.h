// Turning the bytes of a Shift-JIS log into the text the viewer shows, from its end first.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace logview {

// UTF-8 text of a Shift-JIS log. The logs are written with CR LF line ends, and a record
// written through a text-mode stream ends in CR CR LF; each such run of CRs before an LF,
// and a CR standing alone, is one line break.
std::string DecodeLog(std::string_view sjisBytes);

// A log read backwards in pieces that each start at the beginning of a line, so that the
// newest records show at once however large the file has grown, and forwards as it grows.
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

    // The whole lines written after the pieces read so far; nothing when the file has become
    // shorter than what was read (it was cleared or cut), so that it is read again.
    std::optional<std::string> ReadAppended();

    // Looks through the part not read yet, in decoded pieces of about `pieceBytes`, for one
    // that `matches`: the one nearest to the part read, or the earliest in the file. Returns
    // where it starts (the start of a line), to read up to with ReadEarlier.
    enum class Which { kNearest, kEarliest };
    std::optional<std::uint64_t> FindEarlier(const std::function<bool(const std::string&)>& matches,
                                             Which which, std::uint64_t pieceBytes);

private:
    std::string ReadRange(std::uint64_t from, std::uint64_t to);
    // The bytes of about `bytes` before `end`, from the start of a line: its start and bytes.
    std::pair<std::uint64_t, std::string> PieceBefore(std::uint64_t end, std::uint64_t bytes);

    std::ifstream file_;
    int error_ = 0;
    std::uint64_t start_ = 0;  // the pieces read so far are [start_, end_)
    std::uint64_t end_ = 0;
};

}  // namespace logview
