// Starting GTK for the program and its log viewer.
#pragma once

#include <string>

namespace gtkbackend {

// Installs the font aliases and opens the display. When no graphical display can be opened
// it says so plainly on stderr, in Japanese and English, and returns false.
bool StartToolkit(int& argc, char**& argv);

// Applies CSS (UTF-8) to every window of the program, above the theme.
void AddStyleSheet(const std::string& css);

}  // namespace gtkbackend
