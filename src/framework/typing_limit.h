// The typing limit of edit boxes, the same on every backend.
#pragma once

#include <cstddef>
#include <string_view>

namespace fw {

// The part of an insertion (Shift-JIS, line breaks as CR LF) that a box already holding
// currentBytes takes under its limit of limitBytes (0: no limit): what fits, cut on a
// character boundary, a line break whole or not at all.
std::string_view FittingInsertion(std::size_t currentBytes, std::string_view insertion,
                                  std::size_t limitBytes);

}  // namespace fw
