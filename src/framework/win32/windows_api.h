// The Windows API for this backend's sources. The framework names IDOK, IDCANCEL, IDYES,
// IDNO and SC_CLOSE itself, with the values Windows gives them; its headers come first, and
// its CreateWindow and MessageBox are not the API's macros.
#pragma once

#include "framework/backend.h"
#include "framework/templates.h"

namespace win32backend::framework_values {
constexpr int kOk = IDOK, kCancel = IDCANCEL, kYes = fw::IDYES, kNo = fw::IDNO, kClose = SC_CLOSE;
}

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: the others build on its types.
#include <commctrl.h>

#undef CreateWindow
#undef MessageBox

namespace win32backend::framework_values {
static_assert(kOk == IDOK && kCancel == IDCANCEL && kYes == IDYES && kNo == IDNO &&
              kClose == SC_CLOSE);
}
