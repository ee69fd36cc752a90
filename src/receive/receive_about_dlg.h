// The About box of receive mode: icon, version line and OK.
#pragma once

#include "framework/dialog.h"
#include "resources/resource.h"

class CRecvAboutDlg : public fw::Dialog {
public:
    CRecvAboutDlg() : Dialog(IDD_RECV_ABOUT) {}
};
