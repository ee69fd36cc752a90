// The profile reader on arbitrary file texts, and every write read back: the written key
// gives the written value, and any other key reads as it did before.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "platform/profile.h"
#include "text/sjis.h"

namespace {

// Removes spaces and tabs from both ends only: " \tab c\t" gives "ab c", and a string that is all
// blanks gives an empty one. The read-back check compares against this trimmed form.
std::string TrimBlanks(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Both names are lowered through sjis::ToLower before comparing, so "Mail" and "MAIL" count as the
// same section or key.
bool SameName(const std::string& a, const std::string& b) {
    return sjis::ToLower(a) == sjis::ToLower(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(16);
    const std::string key = input.ConsumeRandomLengthString(16);
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string otherSection = input.ConsumeRandomLengthString(16);
    const std::string otherKey = input.ConsumeRandomLengthString(16);
    const std::string text = input.ConsumeRemainingBytesAsString();

    // This value is read before the write, so it can be compared with what the same lookup gives
    // afterwards.
    const auto otherBefore = FindProfileValue(text, otherSection, otherKey);
    const auto written = ReplaceProfileValue(text, section, key, value);
    // When ReplaceProfileValue gives no text back, there is nothing to read back.
    if (!written) return 0;
    if (FindProfileValue(*written, section, key) != TrimBlanks(value)) std::abort();
    // When the other pair names the same place as the written one, its value has changed on
    // purpose, so only distinct places must read as before.
    const bool samePlace = SameName(section, otherSection) && SameName(key, otherKey);
    if (!samePlace && FindProfileValue(*written, otherSection, otherKey) != otherBefore) {
        std::abort();
    }
    return 0;
}
