// GTK takes UTF-8 as char; the backend's own literals are u8"" (char8_t in C++20).
#pragma once

namespace gtkbackend {

inline const char* U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

}  // namespace gtkbackend
