// The desktop backend: every window of the program drawn with GTK 3. This header holds no
// GTK type, so the program's start-up can choose the backend without seeing the toolkit.
#pragma once

#include <memory>

#include "framework/backend.h"

namespace gtkbackend {

class GtkBackend final : public fw::Backend {
public:
    // Opens the display and sets up fonts, styles and the icon of windows that set none (an
    // icon of the resource table; 0 for none). Returns nullptr, after saying so on stderr,
    // when no graphical display is available.
    static std::unique_ptr<GtkBackend> Start(int& argc, char**& argv, int defaultIconId);

    std::unique_ptr<fw::WindowPeer> CreateWindow(const fw::DialogTemplate& dialog,
                                                 fw::WindowPeer* owner,
                                                 fw::WindowEvents& events) override;
    void RunModalLoop(fw::WindowPeer& window) override;
    void EndModalLoop(fw::WindowPeer& window) override;
    int ShowMessageBox(fw::WindowPeer* owner, std::string_view text, std::string_view title,
                       fw::MessageIcon icon, fw::MessageButtons buttons) override;
    bool IsShiftDown() const override;
    std::unique_ptr<fw::BusyLoop> StartBusyLoop(fw::WindowPeer& window) override;

    // From now on, the process receiving signal brings the program's showing windows to the
    // front (a second copy of the program asks for that).
    void PresentOnSignal(int signal);

private:
    GtkBackend() = default;
};

}  // namespace gtkbackend
