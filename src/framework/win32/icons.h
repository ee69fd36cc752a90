// Icons from the program's icon images.
#pragma once

#include "framework/win32/windows_api.h"

namespace win32backend {

// The image of icon iconId nearest to sizePixels, as an icon handle the caller destroys;
// nullptr when there is no such icon.
HICON MakeIcon(int iconId, int sizePixels);

}  // namespace win32backend
