// The main windows of the two modes.
#pragma once

#include "receive/receive_dlg.h"
#include "send/send_dlg.h"

using SendModeWindow = CSendDlg;
using ReceiveModeWindow = CRecvDlg;
