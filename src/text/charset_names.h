// The one list of charset names. Every label a mail or the program gives a charset leads here
// to one charset with one name, which every converter of both builds knows it by, so a label
// reads alike everywhere.
#pragma once

#include <string_view>

namespace text {

struct Charset {
    const char* name;   // the one name, as the C library's iconv knows it too
    unsigned codePage;  // the Windows code page that reads it; 0: the program's own tables
};

// The charset a label names, or null when the label is unknown. Only letters and digits count,
// in any case: "Shift_JIS", "shift-jis" and "SHIFTJIS" are one label.
const Charset* FindCharset(std::string_view label);

}  // namespace text
