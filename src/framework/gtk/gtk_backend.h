// The desktop backend: every window of the program drawn with GTK 3. This header holds no
// GTK type, so the program's start-up can choose the backend without seeing the toolkit.
#pragma once

#include <memory>

#include "framework/backend.h"

namespace gtkbackend {

class GtkBackend final : public fw::Backend {
public:
    // Opens the display and sets up fonts, styles and the application icon. Returns nullptr,
    // after saying so on stderr, when no graphical display is available.
    static std::unique_ptr<GtkBackend> Start(int& argc, char**& argv);

    // Whether either Shift key is held down at this moment, from the keyboard state (GTK
    // must have been started).
    static bool IsShiftDown();

    std::unique_ptr<fw::WindowPeer> CreateWindow(const res::DialogTemplate& dialog,
                                                 fw::WindowPeer* owner,
                                                 fw::WindowEvents& events) override;
    void RunModalLoop(fw::WindowPeer& window) override;
    void EndModalLoop(fw::WindowPeer& window) override;
    int ShowMessageBox(fw::WindowPeer* owner, std::string_view text, std::string_view title,
                       fw::MessageIcon icon, fw::MessageButtons buttons) override;
    void RunWhileResponsive(fw::WindowPeer& window, const std::function<void()>& work,
                            const std::function<void()>& tick) override;

private:
    GtkBackend() = default;
};

}  // namespace gtkbackend
