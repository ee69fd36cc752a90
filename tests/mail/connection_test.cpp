// The server text of the settings: "host" or "host:port", IPv6 in brackets.
#include <gtest/gtest.h>

#include "mail/connection.h"

namespace {

// Each case parses one server text with "110" as the default port. The default fills in whenever
// no port follows, including the empty text and a bare "::1", which without brackets is taken
// whole as the host.
TEST(ServerAddress, HostAndOptionalPort) {
    struct Case {
        const char* server;
        const char* host;
        const char* port;
    };
    const Case cases[] = {
        {"mail.example.jp", "mail.example.jp", "110"},
        {"mail.example.jp:1110", "mail.example.jp", "1110"},
        {"127.0.0.1:25", "127.0.0.1", "25"},
        {"[::1]:2525", "::1", "2525"},
        {"[::1]", "::1", "110"},
        {"::1", "::1", "110"},
        {"", "", "110"},
    };
    for (const Case& c : cases) {
        mail::ServerAddress a = mail::ParseServerAddress(c.server, "110");
        EXPECT_EQ(a.host, c.host) << c.server;
        EXPECT_EQ(a.port, c.port) << c.server;
    }
}

}  // namespace
