// SMTP AUTH: which mechanism to use, whether the password may go out at all, and the
// client's answers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mail {

enum class AuthMechanism { CramMd5, Plain, Login };

// The mechanisms offered that the client knows, best first. Inside TLS: PLAIN (one step,
// and what every server that offers anything supports as configured), then LOGIN, the older
// two-step variant, then CRAM-MD5, which many servers list but cannot check against the
// hashed passwords they store. Without TLS (only to this machine): CRAM-MD5 first, as it
// keeps the password itself off the wire.
std::vector<AuthMechanism> AuthMechanismOrder(const std::vector<std::string>& offered,
                                              bool encrypted);

// True when the server offers token logins only (XOAUTH2, OAUTHBEARER): the provider has
// switched password logins off.
bool OffersTokenLoginOnly(const std::vector<std::string>& offered);

// Why the password may not be sent on this connection; empty when it may. A password goes
// only over an encrypted connection, or to a server on this machine.
std::string_view AuthRefusal(bool encrypted, bool loopback);

// The initial response of PLAIN: base64 of NUL user NUL password.
std::string PlainResponse(std::string_view user, std::string_view password);

// The answer to a CRAM-MD5 challenge: base64 of the user, a blank and the HMAC-MD5 of the
// challenge keyed with the password, in lower-case hex.
std::string CramMd5Response(std::string_view user, std::string_view password,
                            std::string_view challenge);

}  // namespace mail
