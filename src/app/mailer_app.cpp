#include "app/mailer_app.h"

#include "app/main_windows.h"
#include "framework/dialog.h"
#include "resources/resources.h"
#include "settings/settings_file.h"

// After the framework's headers, which name IDOK and MessageBox as Windows does.
#ifdef _WIN32
#include <winsock2.h>
#undef LoadString
#undef MessageBox
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Starts Windows Sockets (version 1.1 is all the mail library needs) for the whole run.
bool SocketsUsable() {
    WSADATA data;
    return WSAStartup(MAKEWORD(1, 1), &data) == 0;
}
#else
// The mail library opens its own sockets; this only proves that the socket layer works
// before any window opens.
bool SocketsUsable() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) return false;
    close(probe);
    return true;
}
#endif

template <class MainWindow>
void RunMainWindow() {
    MainWindow window;
    window.DoModal();  // however it closes, the process ends
}

}  // namespace

bool CMailerApp::InitInstance() {
    RemoveStaleSettingsTemporaries();
    KeepPasswordPrivate(SettingsFilePath());
    if (!SocketsUsable()) {
        fw::MessageBox(fw::LoadString(IDS_SOCKETS_INIT_FAILED), "", fw::MessageIcon::Exclamation);
        return false;
    }
    // The mode is chosen here, once: a Shift key pressed later changes nothing.
    if (fw::CurrentBackend().IsShiftDown()) {
        RunMainWindow<ReceiveModeWindow>();
    } else {
        RunMainWindow<SendModeWindow>();
    }
    return false;
}
