/*
 * Fits an insertion into the bytes left under the limit; the room is zero once the box already
 * holds the limit or more.
 */
#include "framework/typing_limit.h"

#include "text/sjis.h"

namespace fw {

std::string_view FittingInsertion(std::size_t currentBytes, std::string_view insertion,
                                  std::size_t limitBytes) {
    if (limitBytes == 0) return insertion;
    const std::size_t room = limitBytes > currentBytes ? limitBytes - currentBytes : 0;
    std::string_view fits = sjis::CutToBytes(insertion, room);
    // Example: with room 3, the insertion "ab\r\n" is cut to "ab\r"; its LF was cut, so the CR
    // goes too, leaving "ab".
    if (!fits.empty() && fits.back() == '\r' && fits.size() < insertion.size() &&
        insertion[fits.size()] == '\n') {
        fits.remove_suffix(1);
    }
    return fits;
}

}  // namespace fw
