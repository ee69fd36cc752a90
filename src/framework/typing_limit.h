// The typing limit and the line breaks of edit boxes, the same on every backend.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fw {

// A multi-line box's text with every line break as CR LF, whichever form it came in (CR LF,
// a bare LF, a bare CR: what a paste or a toolkit may hold). For Shift-JIS and UTF-16 alike:
// CR and LF are never part of a double-byte character.
template <class Char>
std::basic_string<Char> WithCrLf(std::basic_string_view<Char> text) {
    std::basic_string<Char> lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == Char('\r') || text[i] == Char('\n')) {
            lines += Char('\r');
            lines += Char('\n');
            if (text[i] == Char('\r') && i + 1 < text.size() && text[i + 1] == Char('\n')) ++i;
        } else {
            lines += text[i];
        }
    }
    return lines;
}

// The same text with every line break as a bare LF, as toolkits that store LF hold it.
template <class Char>
std::basic_string<Char> WithLf(std::basic_string_view<Char> text) {
    std::basic_string<Char> lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == Char('\r') && i + 1 < text.size() && text[i + 1] == Char('\n')) continue;
        lines += text[i] == Char('\r') ? Char('\n') : text[i];
    }
    return lines;
}

// The part of an insertion (Shift-JIS, line breaks as CR LF) that a box already holding
// currentBytes takes under its limit of limitBytes (0: no limit): what fits, cut on a
// character boundary, a line break whole or not at all.
std::string_view FittingInsertion(std::size_t currentBytes, std::string_view insertion,
                                  std::size_t limitBytes);

}  // namespace fw
