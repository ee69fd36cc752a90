// The MD5 digests of APOP and CRAM-MD5, in lower-case hex: OpenSSL's on Linux, the system's
// (BCrypt) on Windows.
#pragma once

#include <string>
#include <string_view>

namespace mail {

std::string Md5Hex(std::string_view message);
std::string HmacMd5Hex(std::string_view key, std::string_view message);

}  // namespace mail
