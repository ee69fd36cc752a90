// Send mode's About box: the icon, the program's name and version, and a close button.
#pragma once

#include "framework/dialog.h"

class CAboutDlg : public fw::Dialog {
public:
    CAboutDlg();
};
