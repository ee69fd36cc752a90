/*
 * Reads a Shift-JIS log backwards from its end, in pieces that begin at line starts, and forwards
 * as lines are appended. Each piece becomes UTF-8 with one line feed per line end. The reader
 * keeps the window [start_, end_) of bytes already handed out. ReadEarlier moves start_ back
 * through PieceBefore. FindEarlier goes back from start_ without moving it. ReadAppended moves
 * end_ forward by whole lines only. Every read goes through ReadRange, which clears and seeks
 * first, so reads in either direction can follow one another in any order.
 */
#include "tools/logview/log_text.h"

#include <cerrno>

#include "text/sjis.h"

namespace logview {

// Line ends are handled on the Shift-JIS bytes before conversion; CR and LF are never trail bytes,
// so this byte scan cannot split a character. Example: "a\r\r\nb\rc" becomes "a\nb\nc".
std::string DecodeLog(std::string_view sjisBytes) {
    std::string lines;
    lines.reserve(sjisBytes.size());
    for (std::size_t i = 0; i < sjisBytes.size(); ++i) {
        if (sjisBytes[i] != '\r') {
            lines += sjisBytes[i];
            continue;
        }
        while (i + 1 < sjisBytes.size() && sjisBytes[i + 1] == '\r') ++i;
        if (i + 1 < sjisBytes.size() && sjisBytes[i + 1] == '\n') ++i;
        lines += '\n';
    }
    return sjis::ToUtf8(lines);
}

// Opened at its end, so tellg gives the size and the first ReadEarlier reads the tail. A failed
// open with errno 0 is reported as EIO.
LogReader::LogReader(const std::string& path) : file_(path, std::ios::binary | std::ios::ate) {
    if (!file_) {
        error_ = errno ? errno : EIO;
        return;
    }
    start_ = end_ = static_cast<std::uint64_t>(file_.tellg());
}

std::string LogReader::ReadRange(std::uint64_t from, std::uint64_t to) {
    std::string bytes(to - from, '\0');
    // A read that hit the end of the file leaves the stream failed; without clear() the seek and
    // read that follow would do nothing.
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(from));
    file_.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Cut to what was read, so a range past the end gives only the bytes that are there.
    bytes.resize(static_cast<std::size_t>(file_.gcount()));
    return bytes;
}

std::pair<std::uint64_t, std::string> LogReader::PieceBefore(std::uint64_t end,
                                                             std::uint64_t bytes) {
    // Example: end 1000 and bytes 300 give from 700. If byte 699 is not an LF and the piece's
    // first LF is at offset 40, the piece starts at 741.
    std::uint64_t from = end > bytes ? end - bytes : 0;
    std::string piece = ReadRange(from, end);
    // Begin at a line: after the first line feed of the piece, unless the byte before the
    // piece is one.
    if (from > 0 && ReadRange(from - 1, from) != "\n") {
        const std::size_t lineFeed = piece.find('\n');
        if (lineFeed != std::string::npos && lineFeed + 1 < piece.size()) {
            from += lineFeed + 1;
            piece.erase(0, lineFeed + 1);
        } else {
            // The piece is inside one line: read back to where that line starts.
            while (from > 0) {
                const std::uint64_t earlier = from > bytes ? from - bytes : 0;
                const std::string more = ReadRange(earlier, from);
                const std::size_t last = more.rfind('\n');
                if (last != std::string::npos) {
                    piece = more.substr(last + 1) + piece;
                    from = earlier + last + 1;
                    break;
                }
                piece = more + piece;
                from = earlier;
            }
        }
    }
    return {from, std::move(piece)};
}

std::string LogReader::ReadEarlier(std::uint64_t bytes) {
    auto [from, piece] = PieceBefore(start_, bytes);
    start_ = from;
    return DecodeLog(piece);
}

std::optional<std::string> LogReader::ReadAppended() {
    file_.clear();
    file_.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(file_.tellg());
    // A failed seek or a file shorter than what was read gives nullopt, so the caller loads the
    // file again.
    if (!file_ || size < end_) return std::nullopt;
    if (size == end_) return std::string();
    std::string bytes = ReadRange(end_, size);
    // A line still being written waits for its line feed.
    const std::size_t lineFeed = bytes.rfind('\n');
    if (lineFeed == std::string::npos) return std::string();
    bytes.resize(lineFeed + 1);
    // Only the whole lines count as read; a partial line is read again on the next call.
    end_ += bytes.size();
    return DecodeLog(bytes);
}

std::optional<std::uint64_t> LogReader::FindEarlier(
    const std::function<bool(const std::string&)>& matches, Which which, std::uint64_t pieceBytes) {
    std::optional<std::uint64_t> found;
    // Each piece is decoded and tested alone. kNearest stops at the first match; kEarliest keeps
    // going, so the last match kept is the earliest in the file.
    for (std::uint64_t end = start_; end > 0;) {
        auto [from, piece] = PieceBefore(end, pieceBytes);
        if (matches(DecodeLog(piece))) {
            found = from;
            if (which == Which::kNearest) break;
        }
        end = from;
    }
    return found;
}

}  // namespace logview
