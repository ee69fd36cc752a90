// The main windows of the two modes.
#pragma once

#include "framework/dialog.h"
#include "receive/recv_dlg.h"
#include "resources/resource.h"

// A main window that only opens its template and closes (Esc, the close box, its Exit menu
// item); it stands in for a mode whose window class is not written yet.
template <int DialogId, int ExitCommand>
class PlainMainWindow : public fw::Dialog {
public:
    PlainMainWindow() : Dialog(DialogId, messages) {}

private:
    void OnExit() { EndDialog(IDCANCEL); }
    static inline const fw::MessageTable<PlainMainWindow> messages = {
        {fw::Command, ExitCommand, fw::Menu, &PlainMainWindow::OnExit},
    };
};

using SendModeWindow = PlainMainWindow<IDD_SEND, ID_EXIT>;
using ReceiveModeWindow = CRecvDlg;
