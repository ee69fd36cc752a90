// SMTP AUTH: which mechanism to use, whether the password may go out at all, and the
// client's answers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mail {

enum class AuthMechanism { None, CramMd5, Plain, Login };

// The strongest of the mechanisms offered that the client knows. CRAM-MD5 first: the
// password itself never crosses the wire. Then PLAIN, the standard one-step mechanism, and
// LOGIN last, the older two-step variant of the same thing.
AuthMechanism ChooseAuthMechanism(const std::vector<std::string>& offered);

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
