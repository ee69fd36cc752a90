#include "app/mailer_app.h"

#include "app/main_windows.h"
#include "framework/dialog.h"
#include "platform/executable_path.h"
#include "platform/instance_lock.h"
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

// Why the program cannot keep its files in folder, naming it.
std::string FolderProblemText(const ProgramFolder& folder) {
    const std::string where = "\n\n" + PathText(folder.path);
    if (folder.state == FolderState::TooLong) {
        return "ﾌｫﾙﾀﾞのﾊﾟｽが長すぎるため、設定とﾛｸﾞを保存できません。"
               "短いﾊﾟｽのﾌｫﾙﾀﾞに移してから起動して下さい。" +
               where;
    }
    return "設定とﾛｸﾞを保存するﾌｫﾙﾀﾞを作成できません。" + where;
}

template <class MainWindow, class... Arguments>
void RunMainWindow(Arguments&&... arguments) {
    MainWindow window(std::forward<Arguments>(arguments)...);
    window.DoModal();  // however it closes, the process ends
}

}  // namespace

bool CMailerApp::InitInstance() {
    if (!SocketsUsable()) {
        fw::MessageBox(fw::LoadString(IDS_SOCKETS_INIT_FAILED), "", fw::MessageIcon::Exclamation);
        return false;
    }
    const ProgramFolder& folder = ChooseProgramFolder();
    if (folder.state != FolderState::Ready) {
        fw::MessageBox(FolderProblemText(folder), "", fw::MessageIcon::Exclamation);
        return false;
    }
    // A second copy would write the same setup.ini and logs: the first comes forward instead.
    InstanceLock lock;
    if (lock.Take(folder.path) == InstanceLock::Result::HeldByAnother) {
        InstanceLock::BringHolderToFront(folder.path);
        return false;
    }
    // Only now: a running copy's save in progress is not stale.
    RemoveStaleSettingsTemporaries();
    KeepPasswordPrivate(SettingsFilePath());
    // The mode is chosen here, once: a Shift key pressed later changes nothing.
    if (m_commandLine.receive || fw::CurrentBackend().IsShiftDown()) {
        RunMainWindow<ReceiveModeWindow>();
    } else {
        RunMainWindow<SendModeWindow>(m_commandLine.draft);
    }
    return false;
}
