// The decoded lines of a message file, as the receive log would get them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "transport/mail.h"
#include "transport/mail_array.h"

using Lines = std::vector<std::string>;

inline Lines DecodeFile(const std::string& path) {
    MailArray array{};
    char error[MailErrorBytes] = "";
    const std::string directory = std::filesystem::temp_directory_path().string();
    const int n = BMIME("get", path.c_str(), directory.c_str(), &array, error);
    Lines lines;
    for (int i = 1; i <= n; ++i) lines.emplace_back(array.slot[i]);
    mail::ReleaseSlots(&array);
    return lines;
}
