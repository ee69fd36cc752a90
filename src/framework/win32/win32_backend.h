// The Windows desktop backend: real dialogs of the Windows dialog manager built from the
// templates, message boxes of the system. Nothing above it includes the Windows headers.
#pragma once

#include <memory>

#include "framework/backend.h"

namespace win32backend {

class Win32Backend final : public fw::Backend {
public:
    // Registers the common controls; every window shows icon defaultIconId until it sets
    // its own. nullptr when the list view cannot be had.
    static std::unique_ptr<Win32Backend> Start(int defaultIconId);

    std::unique_ptr<fw::WindowPeer> CreateWindow(const fw::DialogTemplate& dialog,
                                                 fw::WindowPeer* owner,
                                                 fw::WindowEvents& events) override;
    void RunModalLoop(fw::WindowPeer& window) override;
    void EndModalLoop(fw::WindowPeer& window) override;
    int ShowMessageBox(fw::WindowPeer* owner, std::string_view text, std::string_view title,
                       fw::MessageIcon icon, fw::MessageButtons buttons) override;
    bool IsShiftDown() const override;
    std::unique_ptr<fw::BusyLoop> StartBusyLoop(fw::WindowPeer& window) override;

private:
    explicit Win32Backend(int defaultIconId) : m_defaultIconId(defaultIconId) {}

    int m_defaultIconId;
};

}  // namespace win32backend
