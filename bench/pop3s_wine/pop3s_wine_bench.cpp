// What TLS costs the Windows build: 1000 small mails, then one 20 MB mail, fetched in one
// session each by the Windows build under Wine over POP3S, by the same over plain POP3, and
// by the Linux build over POP3S, taking turns. Prints the time of each and the min/median/max
// of the ratios TLS/plain under Wine and Wine/Linux over TLS.
//   pop3s_wine_bench [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mail_client.h"
#include "test_servers.h"

namespace {

struct Spread {
    std::vector<double> values;
    void Print(const char* name) {
        std::sort(values.begin(), values.end());
        std::printf("  %-28s min %.2f  median %.2f  max %.2f\n", name, values.front(),
                    values[values.size() / 2], values.back());
    }
};

// Seconds of one fetch; -1 when it failed.
double Run(bool underWine, const std::string& server, int last) {
    if (underWine)
        setenv("MIRUNERO_MAIL_CALL", MAIL_CALL_EXE, 1);
    else
        unsetenv("MIRUNERO_MAIL_CALL");
    TempDirectory folder;
    const mailclient::Outcome got =
        mailclient::Fetch(server, "bench", "secret", folder.Path(), last);
    if (got.result <= 0) {
        std::fprintf(stderr, "fetch from %s failed: %s\n", server.c_str(), got.error.c_str());
        return -1;
    }
    return got.seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each round as it ends
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    testservers::TestCertificates certificates;
    testservers::TrustOnly trust(certificates.ca());
    auto secure = testservers::Dovecot::StartWithTls({{"bench", "secret"}}, certificates);
    auto plain = testservers::Dovecot::Start({{"bench", "secret"}});
    if (!secure || !plain) return 1;
    struct Load {
        const char* name;
        int count;
        std::string message;
    };
    std::string big = "Subject: big\r\n\r\n";
    while (big.size() < 20 << 20) big += std::string(76, 'x') + "\r\n";
    const Load loads[] = {
        {"1000 small mails", 1000, "Subject: small\r\n\r\nshort body\r\n"},
        {"one 20 MB mail", 1, big},
    };
    for (const Load& load : loads) {
        for (auto* server : {secure.get(), plain.get()}) {
            server->Clear("bench");
            for (int n = 0; n < load.count; ++n) server->Deliver("bench", load.message);
        }
        Spread tlsOverPlain, wineOverLinux;
        std::printf("%s (seconds: Wine TLS, Wine plain, Linux TLS)\n", load.name);
        for (int round = 0; round < rounds; ++round) {
            const double wineTls = Run(true, secure->pop3sServer(), load.count);
            const double winePlain = Run(true, plain->server(), load.count);
            const double linuxTls = Run(false, secure->pop3sServer(), load.count);
            if (wineTls < 0 || winePlain < 0 || linuxTls < 0) return 1;  // servers stopped
            std::printf("  %.2f %.2f %.2f\n", wineTls, winePlain, linuxTls);
            tlsOverPlain.values.push_back(wineTls / winePlain);
            wineOverLinux.values.push_back(wineTls / linuxTls);
        }
        tlsOverPlain.Print("Wine TLS / Wine plain");
        wineOverLinux.Print("Wine TLS / Linux TLS");
    }
    return 0;
}
