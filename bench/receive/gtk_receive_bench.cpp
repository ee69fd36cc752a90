// gtk_receive_bench [MAILS] [RUNS]: what a user waits for when receiving. The real program in
// its GTK window on a private Xvfb: press 受信 and stop the clock when Dovecot logs the
// logout. Beside it, interleaved in the same session on the same mailbox, Python's poplib
// fetching every mail in one session. Prints the rates, the ratio (min/median/max) and the
// program's peak resident memory over a run against its idle size, also for one 50 MB mail.
// Run it with bench/receive/run (as root, inside unshare --net).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop.h"
#include "japanese_mail.h"
#include "receive_in_window.h"
#include "test_servers.h"

namespace fs = std::filesystem;
using bench::PrintSpread;

int main(int argc, char** argv) {
    const int mails = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string bin = argc > 3 ? argv[3] : MIRUNERO_BIN_DIR;

    e2e::Desktop desktop;
    auto dovecot = testservers::Dovecot::Start({{"alice", "secret1"}});
    if (!desktop.Ready() || !dovecot) {
        std::fprintf(stderr, "no Xvfb or no Dovecot\n");
        return 1;
    }
    for (int n = 1; n <= mails; ++n) dovecot->Deliver("alice", japanese_mail::Message(n));

    // The program in a folder of its own, its settings made, the mails kept on the server.
    const std::string folder = dovecot->root() + "/program";
    fs::create_directories(folder);
    for (const char* file : {"mirunero", "mirunero-logview"})
        fs::copy_file(bin + "/" + file, folder + "/" + file, fs::copy_options::overwrite_existing);
    std::ofstream(folder + "/setup.ini")
        << "[setup]\r\npop3=" << dovecot->server() << "\r\nuser=alice\r\npass=secret1\r\n";

    std::vector<double> ratios, programRates, poplibRates, peaks;
    for (int r = 0; r < runs; ++r) {
        const double poplib = bench::PoplibSeconds(dovecot->port());
        const bench::ProgramRun program = bench::ReceiveInWindow(desktop, folder, *dovecot);
        if (poplib <= 0 || program.seconds <= 0) continue;
        poplibRates.push_back(mails / poplib);
        programRates.push_back(mails / program.seconds);
        ratios.push_back(poplib / program.seconds);
        peaks.push_back(double(program.peakKiB) / double(program.idleKiB));
        std::printf(
            "run %d: poplib %.0f mails/s, program %.0f mails/s, peak %ld KiB / idle %ld KiB\n",
            r + 1, mails / poplib, mails / program.seconds, program.peakKiB, program.idleKiB);
        std::fflush(stdout);
    }
    if (ratios.empty()) return 1;
    std::printf("%d mails, %zu runs\n", mails, ratios.size());
    PrintSpread("poplib mails/s", poplibRates);
    PrintSpread("program mails/s", programRates);
    PrintSpread("program rate / poplib rate", ratios);
    PrintSpread("program peak RSS / idle RSS", peaks);

    // One 50 MB mail: peak memory over its decode and record against the idle size.
    dovecot->Clear("alice");
    std::string big = japanese_mail::Message(1);
    const std::string line = japanese_mail::ToJis(japanese_mail::Body(1)) + "\r\n";
    while (big.size() < 50u * 1000 * 1000) big += line;
    dovecot->Deliver("alice", big);
    const bench::ProgramRun large = bench::ReceiveInWindow(desktop, folder, *dovecot);
    std::printf(
        "one %.1f MB mail: %.2f s, peak %ld KiB, idle %ld KiB, peak - idle = %.2f x the mail\n",
        big.size() / 1e6, large.seconds, large.peakKiB, large.idleKiB,
        (large.peakKiB - large.idleKiB) * 1024.0 / double(big.size()));
    return 0;
}
