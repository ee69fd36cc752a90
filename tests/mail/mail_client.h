// Sending and fetching as the TLS tests do it: in this process through the Linux build, or,
// when MIRUNERO_MAIL_CALL names the Windows build's mail_call.exe, through that under Wine.
// Wine is then given the trust the test set in SSL_CERT_FILE the way a Windows machine trusts
// a CA: in its root store, which Wine reads from the system's CA bundle, here replaced by that
// file in a mount namespace of the call's own (Wine's prefix wine-prefix-tls in the Windows
// build's folder). The program never learns of the test CA.
#pragma once

#include <string>

namespace mailclient {

// The one mail every test sends.
constexpr const char* kTo = "bob@example.jp";
constexpr const char* kFrom = "alice@example.jp";
constexpr const char* kSubject = "件名";
constexpr const char* kBody = "本文\r\n";

struct Outcome {
    int result = 0;
    std::string error;
    double seconds = 0;  // spent in the library's calls
};

Outcome Send(const std::string& server, const std::string& user, const std::string& password);
// Saves messages 1..last into folder in one session.
Outcome Fetch(const std::string& server, const std::string& user, const std::string& password,
              const std::string& folder, int last = 1);

}  // namespace mailclient
