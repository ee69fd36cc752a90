// A framework template as the in-memory extended dialog template that the Windows dialog
// manager builds a window from: dialog units, the template's font, W strings.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/templates.h"

namespace win32backend {

// The template's words, DWORD-aligned as the dialog manager reads them. The window is built
// hidden; keepAbove makes it a topmost window.
std::vector<std::uint16_t> DialogTemplateWords(const fw::DialogTemplate& dialog, bool keepAbove);

}  // namespace win32backend
