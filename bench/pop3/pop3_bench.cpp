// Retrieval rate of BPOP3: 1000 small Japanese messages fetched from a local Dovecot with
// SAVE 1..1000 in one session, then one 20 MB message to show that memory stays flat.
// Run as root inside `unshare --net` with loopback up, like the integration tests.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "mail/compose.h"
#include "mail/mail.h"
#include "test_servers.h"

namespace {

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The peak resident size since the start or since the last ResetPeakRss.
long PeakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string SmallJapaneseMessage(int n) {
    mail::OutgoingMail m{{"送信者", "sender@example.jp"},
                         {{"受信者", "bench@localhost"}},
                         {},
                         "ベンチマーク用のメール その" + std::to_string(n),
                         "こんにちは。これはベンチマーク用の短いメールです。\r\n"
                         "二行目です。よろしくお願いします。\r\n"};
    return mail::ComposeMessage(m, std::time(nullptr));
}

// Fetches messages first..last into dir, deleting each file as the receive window does.
// Returns the seconds spent inside BPOP3, or a negative value on failure.
double Fetch(const std::string& server, const std::string& dir, int first, int last) {
    MailArray array{};
    char error[MailErrorBytes] = "";
    double spent = 0;
    for (int n = first; n <= last; ++n) {
        std::string command = "SAVE " + std::to_string(n);
        double start = Now();
        int result =
            BPOP3(server.c_str(), "bench", "secret", command.c_str(), dir.c_str(), &array, error);
        spent += Now() - start;
        if (result <= 0) {
            std::fprintf(stderr, "SAVE %d failed: %s\n", n, error);
            BFreeArray(&array);
            return -1;
        }
        unlink(array.slot[1]);
    }
    double start = Now();
    BFreeArray(&array);
    return spent + Now() - start;
}

}  // namespace

int main() {
    constexpr int kMessages = 1000;
    auto pop3 = testservers::Dovecot::Start({{"bench", "secret"}});
    if (!pop3) return 1;
    TempDirectory dir;
    std::size_t bytes = 0;
    for (int n = 1; n <= kMessages; ++n) {
        std::string message = SmallJapaneseMessage(n);
        bytes += message.size();
        pop3->Deliver("bench", message);
    }
    // Dovecot indexes a new mailbox on first access; that is not the client's time.
    if (Fetch(pop3->server(), dir.Path(), 1, 1) < 0) return 1;

    double seconds = Fetch(pop3->server(), dir.Path(), 1, kMessages);
    if (seconds < 0) return 1;
    std::printf("SAVE 1..%d in one session: %.3f s, %.0f messages/s (%.1f KB average)\n", kMessages,
                seconds, kMessages / seconds, bytes / 1024.0 / kMessages);
    std::printf("peak RSS after the small messages: %ld KB\n", PeakRssKb());

    pop3->Clear("bench");
    std::string line = std::string(76, 'A') + "\r\n";
    std::string big = "Subject: big\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    while (big.size() < 20u << 20) big += line;
    pop3->Deliver("bench", big);
    big.clear();
    big.shrink_to_fit();
    ResetPeakRss();
    long before = PeakRssKb();
    seconds = Fetch(pop3->server(), dir.Path(), 1, 1);
    if (seconds < 0) return 1;
    std::printf("one 20 MB message: %.3f s, %.0f MB/s; peak RSS %ld KB before, %ld KB during\n",
                seconds, 20 / seconds, before, PeakRssKb());
    return 0;
}
