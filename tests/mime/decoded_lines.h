// The decoded lines of a message file, as the receive log would get them.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "mail/mail.h"
#include "mail/mail_array.h"
#include "test_files.h"

using Lines = std::vector<std::string>;

// The decoded lines, with attachments saved into directory. The time in the name of an
// attachment's folder is masked: "attach/T-1/a.txt".
inline Lines DecodeFile(const std::string& path, const std::string& directory) {
    static const std::regex stamp(R"(attach[\\/]\d{8}-\d{6}-(\d+)[\\/])");
    MailArray array{};
    char error[MailErrorBytes] = "";
    const int n = BMIME("get", path.c_str(), directory.c_str(), &array, error);
    Lines lines;
    for (int i = 1; i <= n; ++i) {
        lines.push_back(std::regex_replace(std::string(array.slot[i]), stamp, "attach/T-$1/"));
    }
    mail::ReleaseSlots(&array);
    return lines;
}

inline Lines DecodeFile(const std::string& path) {
    TempDirectory directory;
    return DecodeFile(path, directory.Path());
}
