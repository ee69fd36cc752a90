#include "transport/smtp_auth.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>

#include "transport/compose.h"

namespace mail {

AuthMechanism ChooseAuthMechanism(const std::vector<std::string>& offered) {
    auto has = [&](std::string_view name) {
        return std::find(offered.begin(), offered.end(), name) != offered.end();
    };
    if (has("CRAM-MD5")) return AuthMechanism::CramMd5;
    if (has("PLAIN")) return AuthMechanism::Plain;
    if (has("LOGIN")) return AuthMechanism::Login;
    return AuthMechanism::None;
}

std::string_view AuthRefusal(bool encrypted, bool loopback) {
    if (encrypted || loopback) return "";
    return "AUTH not sent: the server offers no TLS, the password would go out unencrypted";
}

std::string PlainResponse(std::string_view user, std::string_view password) {
    std::string message;
    message += '\0';
    message += user;
    message += '\0';
    message += password;
    return Base64(message);
}

std::string CramMd5Response(std::string_view user, std::string_view password,
                            std::string_view challenge) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_md5(), password.data(), static_cast<int>(password.size()),
         reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), digest,
         &length);
    static const char hex[] = "0123456789abcdef";
    std::string answer(user);
    answer += ' ';
    for (unsigned int i = 0; i < length; ++i) {
        answer += hex[digest[i] >> 4];
        answer += hex[digest[i] & 15];
    }
    return Base64(answer);
}

}  // namespace mail
