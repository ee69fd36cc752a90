// receive_bench [MAILS] [RUNS]: fills a local Dovecot with small Japanese mails and times whole
// receive runs through the receive window: retrieve, decode, append the record, delete the
// saved file. Prints mails per second and the resident memory over each run.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/headless/headless.h"
#include "japanese_mail.h"
#include "mail/mail.h"
#include "program_files.h"
#include "receive/receive_dlg.h"
#include "resources/resources.h"
#include "test_servers.h"
#include "text/sjis.h"

// With the linker's --wrap=BPOP3, calls to BPOP3 reach __wrap_BPOP3 and __real_BPOP3 reaches the
// library's own function, which lets the benchmark sample memory before each retrieval.
int RealBPOP3(const char*, const char*, const char*, const char*, const char*, MailArray*,
              char*) asm("__real_BPOP3");
int WrappedBPOP3(const char*, const char*, const char*, const char*, const char*, MailArray*,
                 char*) asm("__wrap_BPOP3");

namespace {

// <chrono> does not compile with the Shift-JIS literal charset.
double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Resident memory in KiB before each retrieval of the current run.
std::vector<long> residentBeforeRetrieval;

long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // The second field of statm is resident pages; it becomes KiB through the page size, so
        // 3000 pages of 4 KiB make 12000 KiB. If the file cannot be read, the result is 0.
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int WrappedBPOP3(const char* server, const char* user, const char* password, const char* command,
                 const char* directory, MailArray* array, char* error) {
    // Entry k is the resident size just before the k-th retrieval of the run.
    residentBeforeRetrieval.push_back(ResidentKiB());
    return RealBPOP3(server, user, password, command, directory, array, error);
}

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Adds user and system time for the whole process.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct RunResult {
    double seconds;
    double cpuSeconds;  // of this process: the window, the library, the files
    std::string status;
};

RunResult Receive(const std::string& server, bool deleteOnServer) {
    RunResult result{};
    headless::Session session{res::Program()};
    headless::OnOpen(IDD_RECV, [&](headless::Window& w) {
        // Empties each box first so the typed values replace any saved ones.
        for (int box : {IDC_POP3_SERVER, IDC_USER, IDC_PASSWORD}) w.ClearText(box);
        w.Type(IDC_POP3_SERVER, server);
        w.Type(IDC_USER, "alice");
        w.Type(IDC_PASSWORD, "secret1");
        if (deleteOnServer) w.Click(IDC_DELETE_ON_SERVER);
        // The clocks cover only the IDC_RECEIVE click, so the run counts as whatever that click
        // carries out.
        const double start = Now();
        const double cpuStart = CpuSeconds();
        w.Click(IDC_RECEIVE);
        result.seconds = Now() - start;
        result.cpuSeconds = CpuSeconds() - cpuStart;
        result.status = sjis::ToUtf8(w.Text(IDC_RECV_STATUS));
        // Escape closes the dialog so that DoModal returns.
        w.PressEscape();
    });
    // The OnOpen callback is registered before DoModal, so it fires once IDD_RECV opens.
    CRecvDlg dlg;
    dlg.DoModal();
    return result;
}

void Report(const char* label, int mails, const RunResult& run) {
    const std::vector<long>& rss = residentBeforeRetrieval;
    std::printf("%-22s %6.0f mails/s  (%d mails in %.3f s, %.3f s CPU here)  status: %s\n", label,
                mails / run.seconds, mails, run.seconds, run.cpuSeconds, run.status.c_str());
    // With fewer than two samples, only the rate line is printed.
    if (rss.size() < 2) return;
    std::printf("%-22s RSS KiB at mail 1: %ld", "", rss.front());
    // Prints samples at quarter points. For example, 1000 samples print indexes 250, 500 and 750,
    // which are reported as 251, 501 and 751.
    for (std::size_t i = rss.size() / 4; i < rss.size(); i += rss.size() / 4) {
        std::printf(", at %zu: %ld", i + 1, rss[i]);
    }
    std::printf(", at the end: %ld\n", rss.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int mails = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    auto dovecot = testservers::Dovecot::Start({{"alice", "secret1"}});
    if (!dovecot) return 1;
    ProgramFiles files;
    for (int n = 1; n <= mails; ++n) dovecot->Deliver("alice", japanese_mail::Message(n));

    for (int run = 1; run <= runs; ++run) {
        // Deleting the log before each run means that the size printed at the end covers only the
        // deleted-on-server run.
        std::filesystem::remove(ProgramFiles::Log());
        residentBeforeRetrieval.clear();
        Report(("kept on server, run " + std::to_string(run)).c_str(), mails,
               Receive(dovecot->server(), false));
    }
    std::filesystem::remove(ProgramFiles::Log());
    residentBeforeRetrieval.clear();
    Report("deleted on server", mails, Receive(dovecot->server(), true));
    std::printf("log: %ju bytes for %d mails; mails left on the server: %d\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(ProgramFiles::Log())), mails,
                dovecot->CountWaiting("alice"));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in KiB on Linux and covers every run made by this process.
    std::printf("peak RSS of the process: %ld KiB\n", usage.ru_maxrss);
    return 0;
}
