// mirunero: the program's entry. The mode comes from the Shift key or --receive; a mail
// link fills the compose window.
#include <csignal>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/mailer_app.h"
#include "framework/dialog.h"
#ifdef _WIN32
#include "framework/win32/win32_backend.h"
#else
#include "framework/gtk/gtk_backend.h"
#endif
#include "platform/executable_path.h"
#include "platform/instance_lock.h"
#include "platform/terminal.h"
#include "resources/resources.h"
#include "resources/version.h"

namespace {

CMailerApp theApp;

// Message boxes without a title of their own show the executable's name.
std::string ApplicationNameOf(const std::string& executablePath) {
    std::string name = FileNameOf(executablePath);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // An append past the file-size limit then fails like a full disk instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    CommandLine line = ParseCommandLine(argc, argv);
    switch (line.action) {
        case CommandLine::Action::Help:
            PrintToTerminal(UsageText());
            return 0;
        case CommandLine::Action::Version:
            PrintToTerminal("mirunero " MIRUNERO_VERSION_TEXT "\n");
            return 0;
        case CommandLine::Action::Unknown:
            PrintToTerminal("mirunero: unknown option '" + line.argument +
                                "'\nTry 'mirunero --help' for more information.\n",
                            true);
            return 2;
        case CommandLine::Action::Run:
            break;
    }
    theApp.SetCommandLine(std::move(line));
    fw::SetResources(&res::Program());
#ifdef _WIN32
    const std::unique_ptr<win32backend::Win32Backend> backend =
        win32backend::Win32Backend::Start(IDI_APP);
#else
    const std::unique_ptr<gtkbackend::GtkBackend> backend =
        gtkbackend::GtkBackend::Start(argc, argv, IDI_APP);
#endif
    if (!backend) return 1;
#ifndef _WIN32
    backend->PresentOnSignal(kBringToFrontSignal);
#endif
    fw::SetBackend(backend.get());
    const std::string executable = ExecutablePath();
    fw::SetApplicationName(ApplicationNameOf(executable.empty() ? argv[0] : executable));
    theApp.InitInstance();
    fw::SetBackend(nullptr);
    return 0;
}
