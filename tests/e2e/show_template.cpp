// mirunero-show-template ID | message: opens one dialog template (with no handlers), or a
// Yes/No message box, on the desktop backend (GTK, or Win32 in the Windows build), so that a
// person can look at it.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/dialog.h"
#ifdef _WIN32
#include "framework/win32/win32_backend.h"
#else
#include "framework/gtk/gtk_backend.h"
#endif
#include "resources/resources.h"

int main(int argc, char** argv) {
    fw::SetResources(&res::Program());
#ifdef _WIN32
    const std::unique_ptr<win32backend::Win32Backend> backend =
        win32backend::Win32Backend::Start(IDI_APP);
#else
    const std::unique_ptr<gtkbackend::GtkBackend> backend =
        gtkbackend::GtkBackend::Start(argc, argv, IDI_APP);
#endif
    if (!backend) return 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: mirunero-show-template ID|message\n");
        return 2;
    }
    fw::SetBackend(backend.get());
    fw::SetApplicationName("mirunero");
    if (std::string(argv[1]) == "message") {
        // Shift-JIS bytes of "送信しますか？", as the windows pass their texts.
        fw::MessageBox("\x91\x97\x90\x4d\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48", "",
                       fw::MessageIcon::Question, fw::MessageButtons::YesNo);
        return 0;
    }
    fw::Dialog dialog(std::atoi(argv[1]));
    return dialog.DoModal() == -1 ? 1 : 0;
}
