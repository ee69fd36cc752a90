#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>

#include "text/wide.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#ifdef _WIN32

namespace {

// One argument as the C runtime of the started program splits its command line again:
// quoted, with each quote and the backslashes before a quote or the end doubled up.
void AppendQuoted(std::wstring& commandLine, const std::wstring& argument) {
    commandLine += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        commandLine.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        commandLine += c;
    }
    commandLine.append(backslashes * 2, L'\\');
    commandLine += L'"';
}

}  // namespace

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
    const std::wstring wideProgram = sjis::ToWide(program);
    std::wstring commandLine;
    AppendQuoted(commandLine, wideProgram);
    for (const std::string& argument : arguments) {
        commandLine += L' ';
        AppendQuoted(commandLine, sjis::ToWide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Without a path, the program is looked for where the system keeps its own (Notepad).
    const bool bare = program.find_first_of("\\/") == std::string::npos;
    if (!CreateProcessW(bare ? nullptr : wideProgram.c_str(), commandLine.data(), nullptr, nullptr,
                        FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    // A process of its own: nothing waits for it, so its handles go at once.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

#else

namespace {

// Only async-signal-safe calls run between fork and exec: the caller may have threads
// (GTK does), and any lock they held is frozen in the child.
[[noreturn]] void RunGrandchild(char* const argv[], int reportFd) {
    execv(argv[0], argv);
    const int error = errno;
    (void)!write(reportFd, &error, sizeof error);
    _exit(127);
}

bool WaitForIntermediate(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads the exec report: end of file means exec succeeded (the pipe closed on exec).
bool ExecSucceeded(int reportFd) {
    int error = 0;
    ssize_t got;
    do {
        got = read(reportFd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == 0;
}

}  // namespace

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        const pid_t grandchild = fork();
        if (grandchild == 0) RunGrandchild(argv.data(), report[1]);
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(report[1]);
    const bool started = child > 0 && WaitForIntermediate(child) && ExecSucceeded(report[0]);
    close(report[0]);
    return started;
}

#endif
