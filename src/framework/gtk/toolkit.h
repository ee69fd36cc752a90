// Starting GTK for the program and its log viewer.
#pragma once

#include <string>

namespace gtkbackend {

// Opens the display, installs the font aliases and applies css (UTF-8) to every window of the
// program, above the theme. When no graphical display can be opened it says so plainly on
// stderr, in Japanese and English, and returns false.
bool StartToolkit(int& argc, char**& argv, const std::string& css);

}  // namespace gtkbackend
