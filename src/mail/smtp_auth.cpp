/*
 * Picks the SMTP AUTH mechanism order from the names the server offers, spots servers that offer
 * only token logins, decides whether a password may be sent on a connection, and builds the PLAIN
 * and CRAM-MD5 client answers as base64 strings. The functions share no state and may be called in
 * any order.
 */
#include "mail/smtp_auth.h"

#include <algorithm>

#include "mail/compose.h"
#include "mail/digest.h"

namespace mail {

std::vector<AuthMechanism> AuthMechanismOrder(const std::vector<std::string>& offered,
                                              bool encrypted) {
    struct Known {
        std::string_view name;
        AuthMechanism mechanism;
    };
    constexpr Known kInsideTls[] = {{"PLAIN", AuthMechanism::Plain},
                                    {"LOGIN", AuthMechanism::Login},
                                    {"CRAM-MD5", AuthMechanism::CramMd5}};
    constexpr Known kInClear[] = {{"CRAM-MD5", AuthMechanism::CramMd5},
                                  {"PLAIN", AuthMechanism::Plain},
                                  {"LOGIN", AuthMechanism::Login}};
    std::vector<AuthMechanism> order;
    // The order comes from the chosen table, not from offered, so duplicates there add nothing,
    // and names must match exactly, case included. Offered {"LOGIN","CRAM-MD5"} gives Login,
    // CramMd5 inside TLS and CramMd5, Login without.
    for (const Known& known : encrypted ? kInsideTls : kInClear) {
        if (std::find(offered.begin(), offered.end(), known.name) != offered.end())
            order.push_back(known.mechanism);
    }
    return order;
}

bool OffersTokenLoginOnly(const std::vector<std::string>& offered) {
    // Empty gives false, {"XOAUTH2"} gives true, and {"XOAUTH2","PLAIN"} gives false.
    return !offered.empty() && std::all_of(offered.begin(), offered.end(), [](const auto& m) {
        return m == "XOAUTH2" || m == "OAUTHBEARER" || m == "XOAUTH";
    });
}

std::string_view AuthRefusal(bool encrypted, bool loopback) {
    if (encrypted || loopback) return "";
    return "AUTH not sent: the server offers no TLS, the password would go out unencrypted";
}

std::string PlainResponse(std::string_view user, std::string_view password) {
    std::string message;
    // User "u" and password "p" give the four bytes NUL u NUL p before encoding; the empty first
    // field leaves the authorization identity out.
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
