// The byte codings MIME shares between headers and bodies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mime {

// Base64 in pieces of any size. Characters outside the alphabet (line breaks, blanks, junk)
// are skipped; padding ends a group, and decoding goes on after it.
class Base64Decoder {
public:
    // Appends to out the bytes that text completes.
    void Decode(std::string_view text, std::string& out);
    // Appends what a group cut off at the end still holds.
    void Finish(std::string& out);

private:
    // Writes what a cut group holds at o and starts a new group; returns the new end.
    char* Flush(char* o);

    std::uint32_t m_bits = 0;
    int m_count = 0;
};

}  // namespace mime
