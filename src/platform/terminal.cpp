/*
 * Writes text through the C stream and flushes it at once.
 */
#include "platform/terminal.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

void PrintToTerminal(std::string_view text, bool toError) {
    std::FILE* stream = toError ? stderr : stdout;
#ifdef _WIN32
    // Access denied means a console is already attached, which still serves.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return;
    stream = std::freopen("CONOUT$", "w", stream);
    if (stream == nullptr) return;
#endif
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}
