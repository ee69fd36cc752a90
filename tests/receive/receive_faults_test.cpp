// Faults during whole receive runs with the real mail library: scripted POP3 peers for the
// network's faults, a real Dovecot for a full disk. Each in keep and delete mode; each checks
// that no mail is lost (the server deleted nothing the log lacks) and that the log holds
// only whole records.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "japanese_mail.h"
#include "program_files.h"
#include "receive/receive_run.h"
#include "test_servers.h"
#include "transport/connection.h"
#include "transport/mail.h"
#include "transport/pop3_session.h"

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

// A mailbox of two mails: the first comes whole, the second runs into the fault.
std::vector<ScriptedPeer::Step> SecondMailFails(bool deleteOnServer,
                                                std::vector<ScriptedPeer::Step> fault) {
    using P = ScriptedPeer;
    std::vector<P::Step> script = P::Pop3LoggedIn("+OK ready\r\n", {300, 300});
    script.insert(script.end(),
                  {P::Receive(), P::Send("+OK\r\n" + japanese_mail::Message(1) + ".\r\n")});
    if (deleteOnServer) script.insert(script.end(), {P::Receive(), P::Send("+OK\r\n")});
    script.push_back(P::Receive());  // RETR 2
    script.insert(script.end(), fault.begin(), fault.end());
    return script;
}

TEST_F(ReceiveFaults, NetworkFaultsLoseNoMail) {
    using P = ScriptedPeer;
    struct Fault {
        const char* name;
        std::vector<P::Step> steps;
        bool cancel;  // the user presses Esc meanwhile
        const char* status;
    };
    const Fault faults[] = {
        {"drop mid-RETR",
         {P::Send("+OK\r\nSubject: half\r\n\r\nthe first"), P::Close()},
         false,
         "1通のﾒｰﾙを受信しました"},
        {"endless RETR",
         {P::Send("+OK\r\n"), P::Endless(std::string(60000, 'x') + "\r\n")},
         false,
         "1通のﾒｰﾙを受信しました"},
        {"trickling RETR",
         {P::Send("+OK\r\n"), P::Endless("x\r\n", 100)},
         false,
         "1通のﾒｰﾙを受信しました"},
        {"silent peer", {P::Silence()}, false, "1通のﾒｰﾙを受信しました"},
        {"cancel while waiting",
         {P::Silence()},
         true,
         "受信を中止しました。ｻｰﾊﾞｰのﾒｰﾙは削除していません"},
    };
    for (const Fault& fault : faults) {
        for (bool deleteOnServer : {false, true}) {
            SCOPED_TRACE(std::string(fault.name) + (deleteOnServer ? ", delete" : ", keep"));
            std::filesystem::remove(ProgramFiles::Log());
            ScriptedPeer peer(SecondMailFails(deleteOnServer, fault.steps));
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
            EXPECT_EQ(outcome.status, fault.status);
            // The session broke off before QUIT: the server deletes nothing, so whatever the
            // log lacks is still there.
            const auto& received = peer.Received();
            EXPECT_EQ(std::count(received.begin(), received.end(), "QUIT"), 0);
            EXPECT_EQ(ReadFileBytes(ProgramFiles::Log()), LogRecord(1));
            EXPECT_TRUE(ProgramFiles::SavedMailFiles().empty());
        }
    }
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
                  "3通のﾒｰﾙを受信しました");
        EXPECT_EQ(dovecot->CountWaiting("alice"), deleteOnServer ? 0 : 3);
        EXPECT_TRUE(ProgramFiles::SavedMailFiles().empty());
    }
}

}  // namespace
