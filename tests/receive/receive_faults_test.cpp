// Faults during whole receive runs with the real mail library: scripted POP3 peers for the
// network's faults, a real Dovecot for a full disk. Each in keep and delete mode; each checks
// that no mail is lost (the server deleted nothing the log lacks) and that the log holds
// only whole records.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "japanese_mail.h"
#include "mail/connection.h"
#include "mail/mail.h"
#include "mail/pop3_session.h"
#include "program_files.h"
#include "receive/receive_run.h"
#include "test_servers.h"

namespace {

using japanese_mail::LogRecord;
using testservers::ScriptedPeer;

auto* const dovecotForAll = testservers::DovecotForAllTests::Add({{"alice", "secret1"}});

class ReceiveFaults : public testing::Test {
protected:
    void SetUp() override {
        mail::NetworkTimeouts() = {2000, 500, 1500};
        mail::MaxMessageBytes() = 1 << 20;
    }
    void TearDown() override {
        mail::NetworkTimeouts() = {};
        mail::MaxMessageBytes() = 100LL * 1024 * 1024;
    }
    ProgramFiles files;
};

// Two mails with UIDL. In the first run the first comes whole and the second runs into the
// fault. A pipelining server gets both RETRs at once, and DELE 1 behind them.
std::vector<ScriptedPeer::Step> SecondMailFails(bool deleteOnServer, bool pipelining,
                                                std::vector<ScriptedPeer::Step> fault) {
    using P = ScriptedPeer;
    std::vector<P::Step> script =
        P::Pop3LoggedIn("+OK ready\r\n", {300, 300}, {"u1", "u2"}, pipelining);
    const P::Step first = P::Send("+OK\r\n" + japanese_mail::Message(1) + ".\r\n");
    if (pipelining) {
        script.insert(script.end(), {P::Receive(), P::Receive(), first});
        if (deleteOnServer) script.push_back(P::Receive());  // DELE 1
    } else {
        script.insert(script.end(), {P::Receive(), first});
        if (deleteOnServer) script.insert(script.end(), {P::Receive(), P::Send("+OK\r\n")});
        script.push_back(P::Receive());  // RETR 2
    }
    script.insert(script.end(), fault.begin(), fault.end());
    return script;
}

// The next run, both mails still there: the first is not logged again.
std::vector<ScriptedPeer::Step> NextRun(bool deleteOnServer, bool pipelining) {
    using P = ScriptedPeer;
    std::vector<P::Step> script =
        P::Pop3LoggedIn("+OK ready\r\n", {300, 300}, {"u1", "u2"}, pipelining);
    const P::Step ok = P::Send("+OK\r\n");
    const P::Step second = P::Send("+OK\r\n" + japanese_mail::Message(2) + ".\r\n");
    if (deleteOnServer && pipelining) {
        // DELE 1 and RETR 2 in one flight; DELE 2 and QUIT in the next.
        script.insert(script.end(),
                      {P::Receive(), P::Receive(), ok, second, P::Receive(), P::Receive(), ok, ok});
    } else if (deleteOnServer) {
        script.insert(script.end(),
                      {P::Receive(), ok, P::Receive(), second, P::Receive(), ok, P::Receive(), ok});
    } else {
        script.insert(script.end(), {P::Receive(), second, P::Receive(), ok});
    }
    return script;
}

// The record of japanese_mail::Message(n) + padding.
std::string PaddedRecord(int n, const std::string& padding) {
    const std::string record = LogRecord(n);
    const std::size_t closing = record.size() - 49;  // the closing separator line
    return record.substr(0, closing) + padding + "\r\n" + record.substr(closing);
}

// How often text occurs in log, each occurrence cut out of log.
int CutOut(std::string& log, const std::string& text) {
    int copies = 0;
    for (std::size_t at; (at = log.find(text)) != std::string::npos; ++copies)
        log.erase(at, text.size());
    return copies;
}

std::string CommandsWithoutLogin(const std::vector<std::string>& received) {
    std::string commands;
    for (std::size_t i = 5; i < received.size(); ++i) commands += received[i] + ";";
    return commands;
}

TEST_F(ReceiveFaults, NetworkFaultsLoseNoMailAndTheNextRunLogsNoneTwice) {
    using P = ScriptedPeer;
    struct Fault {
        const char* name;
        std::vector<P::Step> steps;
        bool cancel;  // the user presses Esc meanwhile
        const char* keepStatus;
        const char* deleteStatus;
    };
    const std::string lost = "1通のﾒｰﾙを受信しました(接続が切れたため中断しました)";
    const std::string lostDelete =
        "1通のﾒｰﾙを受信しました(接続が切れたため、ｻｰﾊﾞｰのﾒｰﾙは削除していません)";
    const std::string cancelled = "受信を中止しました。ｻｰﾊﾞｰのﾒｰﾙは削除していません";
    const Fault faults[] = {
        {"drop mid-RETR",
         {P::Send("+OK\r\nSubject: half\r\n\r\nthe first"), P::Close()},
         false,
         lost.c_str(),
         lostDelete.c_str()},
        {"endless RETR",
         {P::Send("+OK\r\n"), P::Endless(std::string(60000, 'x') + "\r\n")},
         false,
         "1通のﾒｰﾙを受信しました(ﾒｰﾙが大きすぎるため中断しました)",
         "1通のﾒｰﾙを受信しました(ﾒｰﾙが大きすぎるため、ｻｰﾊﾞｰのﾒｰﾙは削除していません)"},
        {"trickling RETR",
         {P::Send("+OK\r\n"), P::Endless("x\r\n", 100)},
         false,
         lost.c_str(),
         lostDelete.c_str()},
        {"silent peer", {P::Silence()}, false, lost.c_str(), lostDelete.c_str()},
        {"cancel while waiting", {P::Silence()}, true, cancelled.c_str(), cancelled.c_str()},
    };
    for (const Fault& fault : faults) {
        for (bool deleteOnServer : {false, true}) {
            for (bool pipelining : {false, true}) {
                SCOPED_TRACE(std::string(fault.name) + (deleteOnServer ? ", delete" : ", keep") +
                             (pipelining ? ", pipelined" : ", lock-step"));
                ProgramFiles clean;
                {
                    ScriptedPeer peer(SecondMailFails(deleteOnServer, pipelining, fault.steps));
                    RunProgress progress;
                    std::thread user;
                    if (fault.cancel) {
                        user = std::thread([&] {
                            usleep(300000);
                            progress.Cancel();
                        });
                    }
                    const ReceiveOutcome outcome =
                        RunReceive({peer.server(), "u", "p", false, deleteOnServer}, progress);
                    if (user.joinable()) user.join();
                    EXPECT_EQ(outcome.status,
                              deleteOnServer ? fault.deleteStatus : fault.keepStatus);
                    // The session broke off before QUIT: the server deletes nothing, so whatever
                    // the log lacks is still there.
                    const auto& received = peer.Received();
                    EXPECT_EQ(std::count(received.begin(), received.end(), "QUIT"), 0);
                    EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), LogRecord(1));
                    EXPECT_TRUE(ProgramFiles::SavedMailFiles().empty());
                }
                ScriptedPeer next(NextRun(deleteOnServer, pipelining));
                RunProgress progress;
                EXPECT_EQ(
                    RunReceive({next.server(), "u", "p", false, deleteOnServer}, progress).status,
                    "1通のﾒｰﾙを受信しました");
                EXPECT_EQ(CommandsWithoutLogin(next.Received()),
                          deleteOnServer ? "UIDL;DELE 1;RETR 2;DELE 2;QUIT;" : "UIDL;RETR 2;QUIT;");
                EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), LogRecord(1) + LogRecord(2));
            }
        }
    }
}

// A server whose STAT or LIST claims what is not there: nothing is sized by the claim, the
// run ends with a reason, and the mails that are there still come.
TEST_F(ReceiveFaults, LyingCountsAndSizesAreNotBelieved) {
    using P = ScriptedPeer;
    const std::string message = japanese_mail::Message(1);
    auto login = [](const std::string& stat, const std::string& list) {
        std::vector<P::Step> script{P::Send("+OK\r\n"), P::Receive(),       P::Send("-ERR\r\n"),
                                    P::Receive(),       P::Send("+OK\r\n"), P::Receive(),
                                    P::Send("+OK\r\n"), P::Receive(),       P::Send(stat)};
        if (!list.empty()) script.insert(script.end(), {P::Receive(), P::Send(list)});
        return script;
    };
    const struct {
        const char* name;
        std::vector<P::Step> script;
        std::string status;
    } cases[] = {
        {"a billion messages", login("+OK 999999999 0\r\n", ""),
         "ｻｰﾊﾞｰのﾒｰﾙﾎﾞｯｸｽを読めませんでした"},
        {"a petabyte message",
         [&] {
             auto script = login("+OK 2 300\r\n", "+OK\r\n1 300\r\n2 999999999999999\r\n.\r\n");
             script.insert(script.end(), {P::Receive(), P::Send("+OK\r\n" + message + ".\r\n"),
                                          P::Receive(), P::Send("+OK\r\n")});
             return script;
         }(),
         "1通のﾒｰﾙを受信しました(大きすぎる1通はｻｰﾊﾞｰに残しました)"},
        {"more lines than messages",
         login("+OK 1 300\r\n", "+OK\r\n1 300\r\n2 300\r\n3 300\r\n.\r\n"),
         "ｻｰﾊﾞｰのﾒｰﾙﾎﾞｯｸｽを読めませんでした"},
        {"numbers past the count",
         [&] {
             auto script = login("+OK 1 300\r\n", "+OK\r\n999999999 5\r\n.\r\n");
             script.insert(script.end(), {P::Receive(), P::Send("+OK\r\n" + message + ".\r\n"),
                                          P::Receive(), P::Send("+OK\r\n")});
             return script;
         }(),
         "1通のﾒｰﾙを受信しました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFiles clean;
        ScriptedPeer peer(c.script);
        RunProgress progress;
        EXPECT_EQ(RunReceive({peer.server(), "u", "p", false, false}, progress).status, c.status);
    }
}

// The password goes in clear only to this machine: not to a server elsewhere that offers no
// TLS, nor through a middlebox that removed the server's STLS offer. APOP, the user's own
// choice, still logs in there.
TEST_F(ReceiveFaults, NoPasswordInClearToAnotherMachine) {
    testservers::Dovecot* dovecot = dovecotForAll->server();
    ASSERT_NE(dovecot, nullptr);
    const std::string elsewhere = testservers::AddLoopbackAddress("192.0.2.1");
    testservers::TestCertificates certificates;
    auto withTls = testservers::Dovecot::StartWithTls({{"alice", "secret1"}}, certificates);
    ASSERT_NE(withTls, nullptr);
    for (testservers::Dovecot* server : {dovecot, withTls.get()}) {
        dovecot->Clear("alice");
        server->Deliver("alice", japanese_mail::Message(1));
        for (bool apop : {false, true}) {
            SCOPED_TRACE(std::string(server == dovecot ? "no TLS" : "STLS stripped") +
                         (apop ? ", APOP" : ", USER/PASS"));
            ProgramFiles clean;
            testservers::StlsStrippingRelay relay(elsewhere, server->port());
            RunProgress progress;
            const ReceiveOutcome outcome =
                RunReceive({relay.server(), "alice", "secret1", apop, false}, progress);
            const auto& lines = relay.ClientLines();
            if (apop) {
                EXPECT_EQ(outcome.status, "1通のﾒｰﾙを受信しました");
            } else {
                EXPECT_EQ(outcome.status, "暗号化できないためﾊﾟｽﾜｰﾄﾞを送りませんでした");
                EXPECT_THAT(lines, testing::Not(testing::Contains(testing::HasSubstr("secret1"))));
                EXPECT_THAT(lines, testing::Not(testing::Contains(testing::StartsWith("USER"))));
            }
        }
    }
}

// Records a kill cut short are cut off at the next start; with the journal, no mail is lost
// or logged twice over all the killed runs and the last whole one. (Keeping mail on the
// server, only new mail is asked for: otherwise every whole run logs every mail again.)
TEST_F(ReceiveFaults, KilledRunsLeaveWholeRecordsAndEveryMailOnce) {
    testservers::Dovecot* dovecot = dovecotForAll->server();
    ASSERT_NE(dovecot, nullptr);
    const std::string padding(200000, 'p');
    constexpr int kMails = 20;
    for (bool deleteOnServer : {false, true}) {
        SCOPED_TRACE(deleteOnServer ? "delete" : "keep, only new");
        ProgramFiles clean;
        dovecot->Clear("alice");
        for (int n = 1; n <= kMails; ++n)
            dovecot->Deliver("alice", japanese_mail::Message(n) + padding);
        const ReceiveRequest request{dovecot->server(), "alice",        "secret1", false,
                                     deleteOnServer,    !deleteOnServer};
        for (int kill = 0; kill < 8; ++kill) {
            const pid_t child = fork();
            if (child == 0) {
                RunProgress progress;
                RunReceive(request, progress);
                _exit(0);
            }
            // Killed once the log has grown by some bytes: mostly in the middle of a record.
            auto logSize = [] {
                std::error_code error;
                const auto size = std::filesystem::file_size(ProgramFiles::Log(), error);
                return error ? 0 : static_cast<long long>(size);
            };
            const long long target = logSize() + 1 + (kill * 37813) % 300000;
            for (int waited = 0; waited < 5000 && logSize() < target; ++waited) usleep(1000);
            ::kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        RunProgress progress;
        RunReceive(request, progress);
        // Whole records only, each mail's once, and nothing else.
        std::string rest = ReadFileBytes(ProgramFiles::Log());
        for (int n = 1; n <= kMails; ++n)
            EXPECT_EQ(CutOut(rest, PaddedRecord(n, padding)), 1) << "mail " << n;
        EXPECT_EQ(rest, "");
        EXPECT_EQ(dovecot->CountWaiting("alice"), deleteOnServer ? 0 : kMails);
    }
}

// A second copy of the program receiving into the same folder is told so and writes nothing;
// the first goes on undisturbed.
TEST_F(ReceiveFaults, SecondCopyReceivingIntoTheSameFolderIsTurnedAway) {
    testservers::Dovecot* dovecot = dovecotForAll->server();
    ASSERT_NE(dovecot, nullptr);
    dovecot->Clear("alice");
    dovecot->Deliver("alice", japanese_mail::Message(1));
    using P = ScriptedPeer;
    // Each wait shorter than the time-outs, all of them together long enough.
    std::vector<P::Step> slow{P::Pause(400)};
    for (P::Step step : P::Pop3LoggedIn("+OK ready\r\n", {300})) slow.push_back(step);
    slow.insert(slow.end(), {P::Receive(), P::Pause(400),
                             P::Send("+OK\r\n" + japanese_mail::Message(2) + ".\r\n"), P::Receive(),
                             P::Send("+OK\r\n")});
    ScriptedPeer peer(slow);
    const pid_t first = fork();
    if (first == 0) {
        RunProgress progress;
        const bool ok = RunReceive({peer.server(), "u", "p", false, false}, progress).received == 1;
        _exit(ok ? 0 : 1);
    }
    usleep(300000);
    RunProgress progress;
    EXPECT_EQ(RunReceive({dovecot->server(), "alice", "secret1", false, false}, progress).status,
              "別のﾐﾙﾈﾛがこのﾌｫﾙﾀﾞで受信中です");
    int status = -1;
    waitpid(first, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), LogRecord(2));
    EXPECT_EQ(RunReceive({dovecot->server(), "alice", "secret1", false, false}, progress).status,
              "1通のﾒｰﾙを受信しました");
}

// A full disk (here: a file size limit) stops the run at the first record that does not fit:
// that record is cut away again, the session ends without QUIT, and the next run, with room
// again, brings every mail.
TEST_F(ReceiveFaults, FullDiskLosesNoMailAndLeavesWholeRecords) {
    testservers::Dovecot* dovecot = dovecotForAll->server();
    ASSERT_NE(dovecot, nullptr);
    signal(SIGXFSZ, SIG_IGN);
    const std::string padding(20000, 'p');
    for (bool deleteOnServer : {false, true}) {
        SCOPED_TRACE(deleteOnServer ? "delete" : "keep");
        dovecot->Clear("alice");
        std::filesystem::remove(ProgramFiles::Log());
        for (int n = 1; n <= 3; ++n) dovecot->Deliver("alice", japanese_mail::Message(n) + padding);

        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 30000;  // one mail's record fits in the log, two do not
        setrlimit(RLIMIT_FSIZE, &small);
        RunProgress progress;
        const ReceiveOutcome full =
            RunReceive({dovecot->server(), "alice", "secret1", false, deleteOnServer}, progress);
        setrlimit(RLIMIT_FSIZE, &old);

        EXPECT_EQ(full.status, "2通目をﾛｸﾞに書けず中断しました。ﾒｰﾙはｻｰﾊﾞｰに残しました");
        const std::string log = ReadFileBytes(ProgramFiles::Log());
        EXPECT_TRUE(log.ends_with(padding + "\r\n" + std::string(47, '=') + "\r\n"));
        EXPECT_EQ(log.size(), LogRecord(1).size() + padding.size() + 2);  // one record
        EXPECT_EQ(dovecot->CountWaiting("alice"), 3);

        RunProgress again;
        EXPECT_EQ(RunReceive({dovecot->server(), "alice", "secret1", false, deleteOnServer}, again)
                      .status,
                  "2通のﾒｰﾙを受信しました");
        EXPECT_EQ(dovecot->CountWaiting("alice"), deleteOnServer ? 0 : 3);
        std::string both = ReadFileBytes(ProgramFiles::Log());
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(CutOut(both, PaddedRecord(n, padding)), 1) << n;
        EXPECT_EQ(both, "");
        EXPECT_TRUE(ProgramFiles::SavedMailFiles().empty());
    }
}

}  // namespace
