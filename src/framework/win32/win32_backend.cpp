/*
 * Implements the framework backend with Win32 dialogs, MessageBoxW and a message-pumping busy
 * loop. Windows are DialogWindow peers made by CreateWindow. Every peer passed back in is cast to
 * DialogWindow, so only peers from this backend may be given. Shift-JIS text is widened with
 * sjis::ToWide before it reaches the W API.
 */
#include "framework/win32/win32_backend.h"

#include "framework/win32/dialog_window.h"
#include "text/wide.h"

namespace win32backend {
namespace {

// Warning, Exclamation and any value outside the enum all get the exclamation icon.
UINT IconStyle(fw::MessageIcon icon) {
    switch (icon) {
        case fw::MessageIcon::Question:
            return MB_ICONQUESTION;
        case fw::MessageIcon::Stop:
            return MB_ICONSTOP;
        case fw::MessageIcon::Warning:
        case fw::MessageIcon::Exclamation:
            break;
    }
    return MB_ICONEXCLAMATION;
}

}  // namespace

std::unique_ptr<Win32Backend> Win32Backend::Start(int defaultIconId) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    // The constructor is private, so a backend exists only once the list view and standard control
    // classes are registered.
    if (!InitCommonControlsEx(&controls)) return nullptr;
    return std::unique_ptr<Win32Backend>(new Win32Backend(defaultIconId));
}

std::unique_ptr<fw::WindowPeer> Win32Backend::CreateWindow(const fw::DialogTemplate& dialog,
                                                           fw::WindowPeer* owner,
                                                           fw::WindowEvents& events) {
    return std::make_unique<DialogWindow>(dialog, static_cast<DialogWindow*>(owner), events,
                                          m_defaultIconId);
}

void Win32Backend::RunModalLoop(fw::WindowPeer& window) {
    static_cast<DialogWindow&>(window).RunModal();
}

void Win32Backend::EndModalLoop(fw::WindowPeer& window) {
    static_cast<DialogWindow&>(window).EndModal();
}

int Win32Backend::ShowMessageBox(fw::WindowPeer* owner, std::string_view text,
                                 std::string_view title, fw::MessageIcon icon,
                                 fw::MessageButtons buttons) {
    auto* ownerWindow = static_cast<DialogWindow*>(owner);
    UINT style = IconStyle(icon) | MB_SETFOREGROUND;
    style |= buttons == fw::MessageButtons::Ok ? MB_OK : MB_YESNO;
    if (buttons == fw::MessageButtons::YesNoDefaultNo) style |= MB_DEFBUTTON2;
    // A box without an owner is task-modal, so the thread's top-level windows are disabled while
    // it shows; MB_TOPMOST follows an owner that keeps itself above others.
    if (!ownerWindow) style |= MB_TASKMODAL;
    if (ownerWindow && ownerWindow->KeepsAbove()) style |= MB_TOPMOST;
    const int answer = MessageBoxW(ownerWindow ? ownerWindow->Handle() : nullptr,
                                   sjis::ToWide(text).c_str(), sjis::ToWide(title).c_str(), style);
    // Any other result, such as 0 when the box fails, becomes IDOK for an OK box and IDNO
    // otherwise, so a failed question counts as a refusal.
    if (answer == IDYES || answer == IDNO) return answer;
    return buttons == fw::MessageButtons::Ok ? IDOK : IDNO;
}

bool Win32Backend::IsShiftDown() const {
    // The key state of this thread's messages, or the keyboard's own before the first one.
    return GetKeyState(VK_SHIFT) < 0 || (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
}

namespace {

// The thread's messages until a timeout or a wake.
class Win32BusyLoop final : public fw::BusyLoop {
public:
    // The event is auto-reset: one Wake ends one wait and then clears itself.
    Win32BusyLoop() : m_woken(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~Win32BusyLoop() override { CloseHandle(m_woken); }

    // Pumps messages until the deadline passes or Wake is called; MWMO_INPUTAVAILABLE also ends
    // the wait for input already queued but not yet looked at.
    void HandleEvents(int timeoutMs) override {
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
        for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64()) {
            const DWORD woke = MsgWaitForMultipleObjectsEx(
                1, &m_woken, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woke == WAIT_OBJECT_0) return;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(message.wParam));  // for the outermost loop
                    break;
                }
                DialogWindow::Process(message);
            }
        }
    }
    void Wake() override { SetEvent(m_woken); }

private:
    HANDLE m_woken;
};

}  // namespace

std::unique_ptr<fw::BusyLoop> Win32Backend::StartBusyLoop(fw::WindowPeer&) {
    return std::make_unique<Win32BusyLoop>();
}

}  // namespace win32backend
