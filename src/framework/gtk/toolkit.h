// Starting GTK for the program and its log viewer.
#pragma once

namespace gtkbackend {

// Installs the font aliases and opens the display. When no graphical display can be opened
// it says so plainly on stderr, in Japanese and English, and returns false.
bool StartToolkit(int& argc, char**& argv);

}  // namespace gtkbackend
