/*
 * Implements the SMTP AUTH helpers as stateless functions that take strings and flags and return a
 * mechanism, a refusal text or a base64 answer, built with Base64 and HmacMd5Hex.
 */
#include "transport/smtp_auth.h"

#include <algorithm>

#include "transport/compose.h"
#include "transport/digest.h"

namespace mail {

AuthMechanism ChooseAuthMechanism(const std::vector<std::string>& offered) {
    auto has = [&](std::string_view name) {
        // The match is exact and case-sensitive, so an offered "plain" in lower case counts as not
        // offered.
        return std::find(offered.begin(), offered.end(), name) != offered.end();
    };
    if (has("CRAM-MD5")) return AuthMechanism::CramMd5;
    if (has("PLAIN")) return AuthMechanism::Plain;
    if (has("LOGIN")) return AuthMechanism::Login;
    return AuthMechanism::None;
}

std::string_view AuthRefusal(bool encrypted, bool loopback) {
    // The empty string_view is the signal that the password may be sent.
    if (encrypted || loopback) return "";
    return "AUTH not sent: the server offers no TLS, the password would go out unencrypted";
}

std::string PlainResponse(std::string_view user, std::string_view password) {
    std::string message;
    // Appending the char '\0' adds one NUL byte; the leading NUL leaves the authorization identity
    // empty.
    message += '\0';
    message += user;
    message += '\0';
    message += password;
    return Base64(message);
}

std::string CramMd5Response(std::string_view user, std::string_view password,
                            std::string_view challenge) {
    std::string answer(user);
    answer += ' ';
    answer += HmacMd5Hex(password, challenge);
    return Base64(answer);
}

}  // namespace mail
