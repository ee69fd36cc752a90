// A Japanese locale made at test time (the machine need not have one installed): compiled
// with localedef into a folder of the test's own, reached through LOCPATH.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

// Compiles ja_JP in the given charset ("UTF-8", "EUC-JP") into folder as "ja_JP.<charset>".
// True when it is there. Programs (and setlocale) find it once LOCPATH names folder.
inline bool MakeJapaneseLocale(const std::string& folder, const std::string& charset) {
    const std::string command = "localedef -i ja_JP -f " + charset + " '" + folder + "/ja_JP." +
                                charset + "' >/dev/null 2>&1";
    // localedef warns (exit status 1) about harmless details of the source; the locale is made.
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}
