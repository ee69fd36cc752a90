#include "framework/win32/win32_backend.h"

#include <atomic>
#include <thread>

#include "framework/win32/dialog_window.h"
#include "text/wide.h"

namespace win32backend {
namespace {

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
    if (!InitCommonControlsEx(&controls)) return nullptr;
    return std::unique_ptr<Win32Backend>(new Win32Backend(defaultIconId));
}

std::unique_ptr<fw::WindowPeer> Win32Backend::CreateWindow(const fw::DialogTemplate& dialog,
                                                           fw::WindowPeer* owner,
                                                           fw::WindowEvents& events) {
    return std::make_unique<DialogWindow>(dialog, static_cast<DialogWindow*>(owner), events,
                                          defaultIconId_);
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
    if (!ownerWindow) style |= MB_TASKMODAL;
    if (ownerWindow && ownerWindow->KeepsAbove()) style |= MB_TOPMOST;
    const int answer = MessageBoxW(ownerWindow ? ownerWindow->Handle() : nullptr,
                                   sjis::ToWide(text).c_str(), sjis::ToWide(title).c_str(), style);
    if (answer == IDYES || answer == IDNO) return answer;
    return buttons == fw::MessageButtons::Ok ? IDOK : IDNO;
}

bool Win32Backend::IsShiftDown() const {
    // The key state of this thread's messages, or the keyboard's own before the first one.
    return GetKeyState(VK_SHIFT) < 0 || (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
}

void Win32Backend::RunWhileResponsive(fw::WindowPeer&, const std::function<void()>& work,
                                      const std::function<void()>& tick) {
    constexpr DWORD kTickMs = 100;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        work();
        SetEvent(done);
    });
    ULONGLONG nextTick = GetTickCount64() + kTickMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= nextTick) {
            tick();
            nextTick = GetTickCount64() + kTickMs;
            continue;
        }
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &done, static_cast<DWORD>(nextTick - now),
                                                       QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));  // for the outermost loop
                break;
            }
            DialogWindow::Process(message);
        }
    }
    worker.join();
    CloseHandle(done);
    tick();
}

}  // namespace win32backend
