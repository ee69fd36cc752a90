// Texts for the terminal the program was started from (--help, --version, a wrong option).
#pragma once

#include <string_view>

// Writes text to standard output, or to standard error when toError. The Windows program
// has no console of its own: it writes to its parent's, if there is one.
void PrintToTerminal(std::string_view text, bool toError = false);
