// BPOP3 and BFreeArray against a real Dovecot and against scripted peers for the faults.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <ostream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mail/connection.h"
#include "mail/mail.h"
#include "mail/pop3_session.h"
#include "mail/reply.h"
#include "test_servers.h"

namespace {

using testing::HasSubstr;
using testservers::ScriptedPeer;

// The bracketed part is the APOP timestamp that clients digest with the password.
constexpr const char* kGreeting = "+OK ready <1896.697170952@dbc.mtview.ca.us>\r\n";
// How a server without extensions answers the client's CAPA after the greeting.
constexpr const char* kNoCapa = "-ERR unknown command\r\n";

// One BPOP3 call's outcome.
struct Fetch {
    int result = 0;
    // For SAVE and SAVD this is the saved file's path, for UIDL the message's id. It stays empty
    // while slot 1 is null.
    std::string file;   // slot 1 after the call
    std::string error;  // the reason after a failure
};

// Each test gets a fresh temporary directory and a zeroed array. TearDown releases the array,
// which QUITs any session a test left open, before resetting the timeouts.
class Pop3Test : public testing::Test {
protected:
    // Milliseconds, kept short so that failing cases end quickly.
    void SetUp() override { mail::NetworkTimeouts() = {2000, 2000}; }
    void TearDown() override {
        BFreeArray(&array);
        mail::NetworkTimeouts() = {};
    }

    // The error buffer is prefilled with 79 'x' characters and terminated, so a failure that
    // writes no reason shows up as that run of x's. The error is kept only for results of 0 or
    // below.
    Fetch Call(const std::string& server, const std::string& user, const std::string& password,
               const std::string& command) {
        char error[MailErrorBytes];
        std::memset(error, 'x', sizeof error);
        error[79] = '\0';
        Fetch fetch;
        fetch.result = BPOP3(server.c_str(), user.c_str(), password.c_str(), command.c_str(),
                             dir.Path().c_str(), &array, error);
        // Slot 1 is read even after a failure, so tests can check that a failed save leaves it
        // null.
        if (array.slot[1]) fetch.file = array.slot[1];
        if (fetch.result <= 0) fetch.error = error;
        return fetch;
    }

    TempDirectory dir;
    MailArray array{};
};

// One Dovecot serves the whole suite. SetUp empties both mailboxes, so no test sees another's
// messages.
class DovecotTest : public Pop3Test {
protected:
    // Two users: bob's password has a blank inside, to test quoting over USER/PASS and APOP.
    static void SetUpTestSuite() {
        server = testservers::Dovecot::Start({{"alice", "secret1"}, {"bob", "pa ss"}});
        dovecot = server.get();
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        Pop3Test::SetUp();
        // A failed ASSERT in SetUp stops the test before it touches a missing server.
        ASSERT_NE(dovecot, nullptr);
        dovecot->Clear("alice");
        dovecot->Clear("bob");
    }

    static inline std::unique_ptr<testservers::Dovecot> server;
    static inline testservers::Dovecot* dovecot = nullptr;
};

// Lines starting with one dot, with two dots, and a lone dot in the middle must all survive
// dot-stuffing and come back byte for byte.
const std::string kFirst =
    "From: a@example.jp\r\nSubject: one\r\n\r\nfirst line\r\n.starts with a dot\r\n"
    "..two dots\r\n.\r\nafter a lone dot\r\n";
const std::string kSecond = "Subject: two\r\n\r\nsecond\r\n";
// No final CRLF, which the transfer adds.
const std::string kThird = "Subject: three\r\n\r\nthird, no final line end";

// SAVE saves without marking, so all three messages are still waiting at the end.
TEST_F(DovecotTest, SavesEveryMessageExactlyAndEndsWithDoesNotExist) {
    for (const std::string& m : {kFirst, kSecond, kThird}) dovecot->Deliver("alice", m);

    std::vector<std::string> files;
    for (int n = 1; n <= 3; ++n) {
        Fetch fetch = Call(dovecot->server(), "alice", "secret1", "SAVE " + std::to_string(n));
        ASSERT_EQ(fetch.result, 1) << fetch.error;
        // rfind with position 0 tests whether the path starts with the directory.
        EXPECT_EQ(fetch.file.rfind(dir.Path() + "/", 0), 0u) << fetch.file;
        files.push_back(fetch.file);
    }
    EXPECT_EQ(ReadFileBytes(files[0]), kFirst);
    EXPECT_EQ(ReadFileBytes(files[1]), kSecond);
    // The server ends the last line for the transfer; nothing else changes.
    EXPECT_EQ(ReadFileBytes(files[2]), kThird + "\r\n");

    // One past the last message fails with result 0 rather than a negative one, and leaves slot 1
    // empty.
    Fetch end = Call(dovecot->server(), "alice", "secret1", "SAVE 4");
    EXPECT_EQ(end.result, 0);
    EXPECT_THAT(end.error, HasSubstr("4 does not exist."));
    EXPECT_EQ(end.file, "");
    EXPECT_EQ(dovecot->CountWaiting("alice"), 3);
}

TEST_F(DovecotTest, EmptyMailboxSaysMessageOneDoesNotExist) {
    Fetch fetch = Call(dovecot->server(), "alice", "secret1", "SAVE 1");
    EXPECT_EQ(fetch.result, 0);
    EXPECT_THAT(fetch.error, HasSubstr("1 does not exist."));
    EXPECT_EQ(dir.Files().size(), 0u);
}

// SAVD saves and marks the message deleted, but the deletion only happens when QUIT is sent.
TEST_F(DovecotTest, SavdDeletesOnlyWhenTheSessionEnds) {
    for (const std::string& m : {kFirst, kSecond, kThird}) dovecot->Deliver("alice", m);

    // Numbers stay stable within the session while messages are marked deleted.
    ASSERT_EQ(Call(dovecot->server(), "alice", "secret1", "SAVD 1").result, 1);
    ASSERT_EQ(Call(dovecot->server(), "alice", "secret1", "SAVD 2").result, 1);
    EXPECT_EQ(dovecot->CountWaiting("alice"), 3);

    // The failing call that ends a receive run leaves the session open: the caller makes
    // its records safe first, and releasing the array then QUITs, which commits.
    Fetch end = Call(dovecot->server(), "alice", "secret1", "SAVD 4");
    EXPECT_THAT(end.error, HasSubstr("4 does not exist."));
    EXPECT_EQ(dovecot->CountWaiting("alice"), 3);
    // QUIT on release commits the two marks, leaving kThird alone.
    BFreeArray(&array);
    ASSERT_EQ(dovecot->CountWaiting("alice"), 1);
    EXPECT_EQ(dovecot->Messages("alice")[0], kThird);
}

// Slot 0 holds the open session, and BFreeArray clears both slots.
TEST_F(DovecotTest, FreeArrayEndsTheSessionAndCommitsDeletions) {
    dovecot->Deliver("alice", kFirst);
    dovecot->Deliver("alice", kSecond);
    ASSERT_EQ(Call(dovecot->server(), "alice", "secret1", "SAVD 1").result, 1);
    EXPECT_NE(array.slot[0], nullptr);  // the open session
    BFreeArray(&array);
    EXPECT_EQ(array.slot[0], nullptr);
    EXPECT_EQ(array.slot[1], nullptr);
    ASSERT_EQ(dovecot->CountWaiting("alice"), 1);
    EXPECT_EQ(dovecot->Messages("alice")[0], kSecond);
    BFreeArray(&array);  // a second release is harmless
}

// A password starting with "a " selects APOP with the rest as the password; any other password
// goes over USER/PASS.
TEST_F(DovecotTest, ApopAndUserPassBothLogIn) {
    dovecot->Deliver("alice", kSecond);
    EXPECT_EQ(Call(dovecot->server(), "alice", "a secret1", "SAVE 1").result, 1);
    BFreeArray(&array);
    EXPECT_EQ(Call(dovecot->server(), "alice", "secret1", "SAVE 1").result, 1);
    BFreeArray(&array);
    // A password with a blank inside, over USER/PASS and over APOP.
    dovecot->Deliver("bob", kSecond);
    EXPECT_EQ(Call(dovecot->server(), "bob", "pa ss", "SAVE 1").result, 1);
    BFreeArray(&array);
    EXPECT_EQ(Call(dovecot->server(), "bob", "a pa ss", "SAVE 1").result, 1);
}

// The reason joins the client's phrase with the server's own words, so the cause stays visible.
TEST_F(DovecotTest, WrongPasswordsGiveTheirReasons) {
    dovecot->Deliver("alice", kSecond);
    Fetch pass = Call(dovecot->server(), "alice", "wrong", "SAVE 1");
    EXPECT_EQ(pass.result, 0);
    EXPECT_THAT(pass.error, HasSubstr("Invalid PASSWORD field"));
    EXPECT_THAT(pass.error, HasSubstr("Authentication failed"));
    Fetch apop = Call(dovecot->server(), "alice", "a wrong", "SAVE 1");
    EXPECT_EQ(apop.result, 0);
    EXPECT_THAT(apop.error, HasSubstr("Password supplied for"));
    EXPECT_EQ(dir.Files().size(), 0u);
}

// Counts login lines in Dovecot's log. Advancing one past each hit avoids counting the same one
// twice.
int CountLogins(testservers::Dovecot* dovecot) {
    std::string log = ReadFileBytes(dovecot->root() + "/dovecot.log");
    int logins = 0;
    for (std::size_t at = 0; (at = log.find("Login: user=<alice>", at)) != std::string::npos; ++at)
        ++logins;
    return logins;
}

// The receive window's loop: one array refilled thousands of times, each file deleted after
// use, one release at the end. Under LeakSanitizer this also shows that nothing leaks.
TEST_F(DovecotTest, ReceiveRunOfThousandsUsesOneSession) {
    // 2000 messages through one array: a single new login line shows every SAVD reused the
    // session.
    constexpr int kMessages = 2000;
    for (int n = 1; n <= kMessages; ++n)
        dovecot->Deliver("alice", "Subject: " + std::to_string(n) + "\r\n\r\nbody\r\n");
    int loginsBefore = CountLogins(dovecot);
    int n = 1;
    for (;; ++n) {
        Fetch fetch = Call(dovecot->server(), "alice", "secret1", "SAVD " + std::to_string(n));
        if (fetch.result <= 0) {
            EXPECT_THAT(fetch.error, HasSubstr(std::to_string(n) + " does not exist."));
            break;
        }
        ASSERT_EQ(ReadFileBytes(fetch.file), "Subject: " + std::to_string(n) + "\r\n\r\nbody\r\n");
        // Deleting each file after checking it keeps the directory small across thousands of
        // saves.
        unlink(fetch.file.c_str());
    }
    BFreeArray(&array);
    // The loop ends at the first number that does not exist, so n is 2001 here.
    EXPECT_EQ(n, kMessages + 1);
    EXPECT_EQ(dovecot->CountWaiting("alice"), 0);
    EXPECT_EQ(CountLogins(dovecot) - loginsBefore, 1);
}

// Lines of 70 to 119 bytes, every seventh starting with a dot, until the body reaches five million
// bytes. EXPECT_TRUE with == keeps a mismatch from printing both megabyte strings.
TEST_F(DovecotTest, LargeMessageArrivesWhole) {
    std::string body;
    for (int i = 0; body.size() < 5'000'000; ++i)
        body += (i % 7 == 0 ? "." : "") + std::string(70 + i % 50, 'a' + i % 26) + "\r\n";
    std::string message = "Subject: big\r\n\r\n" + body;
    dovecot->Deliver("alice", message);
    Fetch fetch = Call(dovecot->server(), "alice", "secret1", "SAVE 1");
    ASSERT_EQ(fetch.result, 1) << fetch.error;
    EXPECT_TRUE(ReadFileBytes(fetch.file) == message);
}

// Saving the same message twice yields two distinct files with equal content.
TEST_F(DovecotTest, NeverOverwritesAFileAndSavesEachCallAnew) {
    dovecot->Deliver("alice", kSecond);
    Fetch first = Call(dovecot->server(), "alice", "secret1", "SAVE 1");
    Fetch again = Call(dovecot->server(), "alice", "secret1", "SAVE 1");
    ASSERT_EQ(first.result, 1);
    ASSERT_EQ(again.result, 1);
    EXPECT_NE(first.file, again.file);
    EXPECT_EQ(ReadFileBytes(first.file), kSecond);
    EXPECT_EQ(ReadFileBytes(again.file), kSecond);
}

// A missing subdirectory makes the save fail. The message must then not be marked, so it is still
// waiting.
TEST_F(DovecotTest, UnwritableDirectoryFailsWithAReasonAndDeletesNothing) {
    dovecot->Deliver("alice", kSecond);
    char error[MailErrorBytes] = "";
    EXPECT_EQ(BPOP3(dovecot->server().c_str(), "alice", "secret1", "SAVD 1",
                    (dir.Path() + "/missing").c_str(), &array, error),
              0);
    EXPECT_THAT(error, HasSubstr("Cannot save the message"));
    EXPECT_EQ(array.slot[1], nullptr);
    EXPECT_EQ(dovecot->CountWaiting("alice"), 1);
}

// --- Faults, through scripted peers -------------------------------------------------------

TEST_F(Pop3Test, UnreachableServersCantConnect) {
    // 300 ms per step, so all six servers fail quickly.
    mail::NetworkTimeouts() = {300, 300};
    ScriptedPeer silent({ScriptedPeer::Silence()});
    ScriptedPeer closes({ScriptedPeer::Close()});
    // 3 << 20 is 3,145,728 bytes with no line end, then silence: a greeting that never completes.
    ScriptedPeer endless({ScriptedPeer::Send(std::string(3 << 20, 'x')), ScriptedPeer::Silence()});
    // Refused port, unresolvable name, empty text, a silent peer, a closing peer and an endless
    // greeting all report the same phrase.
    for (const std::string& server : {"127.0.0.1:" + std::to_string(testservers::FreePort()),
                                      std::string("no-such-host.invalid"), std::string(""),
                                      silent.server(), closes.server(), endless.server()}) {
        Fetch fetch = Call(server, "alice", "secret1", "SAVE 1");
        EXPECT_EQ(fetch.result, 0) << server;
        EXPECT_THAT(fetch.error, HasSubstr("Cant connect Server")) << server;
        BFreeArray(&array);
    }
}

// One scripted login: greeting, server replies in command order, the password to use, and the
// phrase the error must contain.
struct LoginCase {
    const char* name;
    std::string greeting;
    std::vector<std::string> replies;  // to the commands after the greeting, in order
    std::string password;
    std::string phrase;
};
// Lets gtest print the case name instead of the struct's bytes.
void PrintTo(const LoginCase& c, std::ostream* out) {
    *out << c.name;
}

class Pop3LoginTest : public Pop3Test, public testing::WithParamInterface<LoginCase> {};

TEST_P(Pop3LoginTest, GivesThePhraseAndTheServersWords) {
    const LoginCase& c = GetParam();
    // An +OK greeting is followed by the client's CAPA, answered as by a server without
    // extensions. Each reply answers one further command, and QUIT comes last.
    std::vector<ScriptedPeer::Step> script{ScriptedPeer::Send(c.greeting)};
    if (c.greeting.starts_with("+OK"))
        script.insert(script.end(), {ScriptedPeer::Receive(), ScriptedPeer::Send(kNoCapa)});
    for (const std::string& reply : c.replies) {
        script.push_back(ScriptedPeer::Receive());
        script.push_back(ScriptedPeer::Send(reply));
    }
    script.push_back(ScriptedPeer::Receive());  // QUIT
    script.push_back(ScriptedPeer::Send("+OK bye\r\n"));
    ScriptedPeer peer(script);
    Fetch fetch = Call(peer.server(), "mrose", c.password, "SAVE 1");
    EXPECT_EQ(fetch.result, 0);
    EXPECT_THAT(fetch.error, HasSubstr(c.phrase));
    // The reason fits 79 characters and carries no CR or LF. In PassRefused "bad\rpassword" turns
    // up as "bad password", and OverLongReply's 5000 w's are cut.
    EXPECT_LE(fetch.error.size(), 79u);
    EXPECT_EQ(fetch.error.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(dir.Files().size(), 0u);
}

const std::string kLongWords = "-ERR " + std::string(5000, 'w') + "\r\n";

// NoMessageOne answers USER, PASS, STAT with 0 messages and LIST with an empty listing.
// GreetingRefuses ends with a bare LF, and Garbage starts with control bytes.
INSTANTIATE_TEST_SUITE_P(
    Reasons, Pop3LoginTest,
    testing::Values(
        LoginCase{"UserRefused",
                  kGreeting,
                  {"-ERR no such mailbox\r\n"},
                  "x",
                  "Invalid NAME field (USER: -ERR no such mailbox)"},
        LoginCase{"PassRefused",
                  kGreeting,
                  {"+OK\r\n", "-ERR bad\rpassword\r\n"},
                  "x",
                  "Invalid PASSWORD field (PASS: -ERR bad password)"},
        LoginCase{
            "ApopRefused", kGreeting, {"-ERR denied\r\n"}, "a tanstaafl", "Password supplied for"},
        LoginCase{
            "NoApopTimestamp", "+OK plain server\r\n", {}, "a tanstaafl", "Password supplied for"},
        LoginCase{"OverLongReply",
                  kGreeting,
                  {"+OK\r\n", kLongWords},
                  "x",
                  "Invalid PASSWORD field (PASS: -ERR www"},
        LoginCase{"NoMessageOne",
                  kGreeting,
                  {"+OK\r\n", "+OK\r\n", "+OK 0 0\r\n", "+OK\r\n.\r\n"},
                  "x",
                  "1 does not exist."},
        LoginCase{"GreetingRefuses", "-ERR busy\n", {}, "x", "Cant connect Server"},
        LoginCase{"Garbage", "\x01\x02 hello\r\n", {}, "x", "Cant connect Server"}),
    [](const testing::TestParamInfo<LoginCase>& info) { return info.param.name; });

// The digest is MD5 of timestamp and password, as Python's hashlib computes it.
TEST_F(Pop3Test, ApopSendsTheDigestOfTimestampAndPassword) {
    // Greeting, CAPA refused, APOP refused, then the QUIT that follows the failure.
    ScriptedPeer peer({ScriptedPeer::Send(kGreeting), ScriptedPeer::Receive(),
                       ScriptedPeer::Send(kNoCapa), ScriptedPeer::Receive(),
                       ScriptedPeer::Send("-ERR no\r\n"), ScriptedPeer::Receive()});
    Call(peer.server(), "mrose", "a tanstaafl", "SAVE 1");
    EXPECT_THAT(
        peer.Received(),
        testing::ElementsAre("CAPA", "APOP mrose a6f0dd348916c9ee9539661f94c75203", "QUIT"));
}

// Port 1 has no listener, so any reason other than the connection error proves the check came
// first.
TEST_F(Pop3Test, ControlCharactersInNameOrPasswordNeverReachTheServer) {
    // Refused before any connection: nothing listens on port 1.
    Fetch name = Call("127.0.0.1:1", "alice\r\nDELE 1", "secret", "SAVE 1");
    EXPECT_THAT(name.error, HasSubstr("Invalid NAME field"));
    Fetch password = Call("127.0.0.1:1", "alice", "x\nDELE 1", "SAVE 1");
    EXPECT_THAT(password.error, HasSubstr("Invalid PASSWORD field"));
}

// Wrong case, missing, extra, non-numeric or negative numbers, QUIT with a number and UIDL without
// one are all refused. The phrase appears instead of the connection error, so the command is
// checked before connecting.
TEST_F(Pop3Test, UnknownCommandsAreRefused) {
    for (const char* command :
         {"", "SAVE", "SAVE x", "SAVE 1 2", "LIST 1", "save 1", "SAVE -1", "QUIT 1", "UIDL"}) {
        Fetch fetch = Call("127.0.0.1:1", "a", "b", command);
        EXPECT_EQ(fetch.result, 0) << command;
        EXPECT_THAT(fetch.error, HasSubstr("Unknown command")) << command;
    }
}

// A server that logs in fine and has two messages, then does `after` when asked for one.
std::vector<ScriptedPeer::Step> LoggedIn(std::vector<ScriptedPeer::Step> after) {
    // Two messages of 50 bytes each, as STAT and LIST report them.
    std::vector<ScriptedPeer::Step> script = ScriptedPeer::Pop3LoggedIn(kGreeting, {50, 50});
    script.insert(script.end(), after.begin(), after.end());
    return script;
}

// Three breaks: half a message then close, half then silence past the 500 ms timeout, and a whole
// message whose DELE goes unanswered because the peer closes.
TEST_F(Pop3Test, TransferBrokenOffLeavesNoFileAndDeletesNothing) {
    mail::NetworkTimeouts() = {500, 500};
    const std::string partial = "+OK\r\nSubject: half\r\n\r\nthe first half";
    std::vector<std::vector<ScriptedPeer::Step>> faults{
        {ScriptedPeer::Receive(), ScriptedPeer::Send(partial), ScriptedPeer::Close()},
        {ScriptedPeer::Receive(), ScriptedPeer::Send(partial), ScriptedPeer::Silence()},
        // Saved and marked, then the connection goes before QUIT.
        {ScriptedPeer::Receive(), ScriptedPeer::Send("+OK\r\nbody\r\n.\r\n"),
         ScriptedPeer::Receive(), ScriptedPeer::Close()},
    };
    for (const auto& fault : faults) {
        ScriptedPeer peer(LoggedIn(fault));
        Fetch fetch = Call(peer.server(), "u", "p", "SAVD 1");
        EXPECT_EQ(fetch.result, 0);
        EXPECT_THAT(fetch.error, HasSubstr("Connection lost"));
        EXPECT_EQ(array.slot[1], nullptr);
        EXPECT_EQ(dir.Files().size(), 0u);
        BFreeArray(&array);
        const auto& received = peer.Received();
        // No QUIT is sent on a broken session, so nothing marked can be committed.
        EXPECT_EQ(std::count(received.begin(), received.end(), "QUIT"), 0);
    }
}

TEST_F(Pop3Test, MessageTooLargeStaysOnTheServerAndTheNextComes) {
    // Message 1's listed 4990 bytes exceed the 1000-byte limit, so it is never RETRed. The session
    // stays open and SAVD 2 goes on, as the command list shows.
    mail::MaxMessageBytes() = 1000;
    std::vector<ScriptedPeer::Step> script = ScriptedPeer::Pop3LoggedIn(kGreeting, {4990, 10});
    script.insert(script.end(),
                  {ScriptedPeer::Receive(), ScriptedPeer::Send("+OK\r\nsmall\r\n.\r\n"),
                   ScriptedPeer::Receive(), ScriptedPeer::Send("+OK\r\n"), ScriptedPeer::Receive(),
                   ScriptedPeer::Send("+OK\r\n")});
    ScriptedPeer peer(script);
    Fetch large = Call(peer.server(), "u", "p", "SAVD 1");
    EXPECT_EQ(large.result, 0);
    EXPECT_THAT(large.error, HasSubstr("Message too large (1: 4990 bytes)"));
    EXPECT_EQ(dir.Files().size(), 0u);
    ASSERT_EQ(Call(peer.server(), "u", "p", "SAVD 2").result, 1);
    BFreeArray(&array);
    EXPECT_THAT(peer.Received(), testing::ElementsAre("CAPA", "USER u", "PASS p", "STAT", "LIST",
                                                      "RETR 2", "DELE 2", "QUIT"));
    // The limit is global, so it is set back for the tests that follow.
    mail::MaxMessageBytes() = 100LL * 1024 * 1024;
}

// A transfer that never ends, fast or trickling, ends within the size limit or the step's
// deadline: no file is left, nothing is deleted, and the window gets its reason.
TEST_F(Pop3Test, EndlessTransfersEndWithinTheirLimits) {
    // The third timeout is the step's deadline. The fast case sends 60,002-byte lines, passing 1
    // MiB after about 18 of them. The trickling case never reaches the limit, so the deadline ends
    // it.
    mail::MaxMessageBytes() = 1 << 20;
    mail::NetworkTimeouts() = {2000, 2000, 1500};
    struct Case {
        ScriptedPeer::Step transfer;
        const char* phrase;
    };
    const Case cases[] = {
        {ScriptedPeer::Endless(std::string(60000, 'x') + "\r\n"), "Transfer stopped (1: more"},
        {ScriptedPeer::Endless("x\r\n", 100), "Connection lost (RETR 1: no answer"},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer(
            LoggedIn({ScriptedPeer::Receive(), ScriptedPeer::Send("+OK\r\n"), c.transfer}));
        Fetch fetch = Call(peer.server(), "u", "p", "SAVD 1");
        EXPECT_EQ(fetch.result, 0);
        EXPECT_THAT(fetch.error, HasSubstr(c.phrase));
        EXPECT_EQ(dir.Files().size(), 0u);
        // Slot 0 null means the broken session was dropped rather than kept for a later call.
        EXPECT_EQ(array.slot[0], nullptr);  // the broken session is gone, without QUIT
        const auto& received = peer.Received();
        EXPECT_EQ(std::count(received.begin(), received.end(), "QUIT"), 0);
    }
    mail::MaxMessageBytes() = 100LL * 1024 * 1024;
}

// Another thread cancels: the call waiting on a silent server returns at once, and the
// session is dropped without QUIT.
TEST_F(Pop3Test, InterruptionEndsTheWaitAtOnce) {
    // 20 s timeouts, so only the cancellation 0.3 s in can end the call quickly.
    mail::NetworkTimeouts() = {20000, 20000};
    ScriptedPeer peer(LoggedIn({ScriptedPeer::Receive(), ScriptedPeer::Silence()}));
    std::thread canceller([] {
        usleep(300000);
        BInterrupt(1);
    });
    const std::time_t start = std::time(nullptr);
    Fetch fetch = Call(peer.server(), "u", "p", "SAVD 1");
    const std::time_t waited = std::time(nullptr) - start;
    canceller.join();
    EXPECT_EQ(fetch.result, 0);
    EXPECT_THAT(fetch.error, HasSubstr("Cancelled"));
    EXPECT_LT(waited, 5);  // against the 20 s the call would otherwise wait
    EXPECT_EQ(dir.Files().size(), 0u);
    EXPECT_EQ(array.slot[0], nullptr);
    // Clears the flag set by the canceller before other calls run.
    BInterrupt(0);
    const auto& received = peer.Received();
    EXPECT_EQ(std::count(received.begin(), received.end(), "QUIT"), 0);
}

// The saved file is removed when DELE is refused. The session survives and QUITs on release.
TEST_F(Pop3Test, RefusedDeletionFailsAndKeepsNoFile) {
    ScriptedPeer peer(LoggedIn({ScriptedPeer::Receive(), ScriptedPeer::Send("+OK\r\nbody\r\n.\r\n"),
                                ScriptedPeer::Receive(), ScriptedPeer::Send("-ERR read-only\r\n"),
                                ScriptedPeer::Receive(), ScriptedPeer::Send("+OK\r\n")}));
    Fetch fetch = Call(peer.server(), "u", "p", "SAVD 1");
    EXPECT_EQ(fetch.result, 0);
    EXPECT_THAT(fetch.error, HasSubstr("DELE 1: -ERR read-only"));
    EXPECT_EQ(dir.Files().size(), 0u);
    BFreeArray(&array);
    EXPECT_THAT(peer.Received(), testing::ElementsAre("CAPA", "USER u", "PASS p", "STAT", "LIST",
                                                      "RETR 1", "DELE 1", "QUIT"));
}

// LIST showed only two messages, so no RETR 3 is sent, and the session QUITs only when the array
// is released.
TEST_F(Pop3Test, MessageNumberBeyondTheMailboxIsNotAskedFor) {
    ScriptedPeer peer(LoggedIn({ScriptedPeer::Receive(), ScriptedPeer::Send("+OK\r\n")}));
    Fetch three = Call(peer.server(), "u", "p", "SAVE 3");
    EXPECT_THAT(three.error, HasSubstr("3 does not exist."));
    // The session stays open until the array is released; only then QUIT commits.
    BFreeArray(&array);
    const auto& received = peer.Received();
    EXPECT_THAT(received, testing::ElementsAre("CAPA", "USER u", "PASS p", "STAT", "LIST", "QUIT"));
}

TEST_F(Pop3Test, KeepsLineEndsAsSentAndUndoesDotStuffing) {
    // On the wire, "A: 1\n" keeps its bare LF and "..x" becomes ".x". "bare\rcr" is kept, "..."
    // becomes "..", ". " becomes " ", and the lone ".\r\n" ends the message.
    const std::string wire = "+OK\r\nA: 1\n\r\n..x\r\nbare\rcr\r\n...\r\n. \r\n.\r\n";
    ScriptedPeer peer(LoggedIn({ScriptedPeer::Receive(), ScriptedPeer::Send(wire),
                                ScriptedPeer::Receive(), ScriptedPeer::Send("+OK\r\n")}));
    Fetch fetch = Call(peer.server(), "u", "p", "SAVE 2");
    ASSERT_EQ(fetch.result, 1) << fetch.error;
    EXPECT_EQ(ReadFileBytes(fetch.file), "A: 1\n\r\n.x\r\nbare\rcr\r\n..\r\n \r\n");
}

// UIDL gives each message an id that stays across sessions; DELE deletes without fetching,
// and QUIT says whether the server committed it.
TEST_F(DovecotTest, UidlDeleAndQuit) {
    // UIDL puts the id in slot 1. The three ids must be distinct, and "UIDL 4" fails like a
    // missing message.
    for (const std::string& message : {kFirst, kSecond, kThird}) dovecot->Deliver("alice", message);
    std::vector<std::string> first;
    for (int n = 1; n <= 3; ++n) {
        Fetch uid = Call(dovecot->server(), "alice", "secret1", "UIDL " + std::to_string(n));
        ASSERT_EQ(uid.result, 1) << uid.error;
        EXPECT_FALSE(uid.file.empty());
        EXPECT_EQ(std::count(first.begin(), first.end(), uid.file), 0);
        first.push_back(uid.file);
    }
    EXPECT_THAT(Call(dovecot->server(), "alice", "secret1", "UIDL 4").error,
                HasSubstr("4 does not exist."));
    // DELE then QUIT commits. Messages renumber in the next session, so "UIDL 1" now gives the
    // former second message's id.
    EXPECT_EQ(Call(dovecot->server(), "alice", "secret1", "DELE 1").result, 1);
    EXPECT_EQ(Call(dovecot->server(), "alice", "secret1", "QUIT").result, 1);
    EXPECT_EQ(dovecot->CountWaiting("alice"), 2);
    EXPECT_EQ(Call(dovecot->server(), "alice", "secret1", "UIDL 1").file, first[1]);
    EXPECT_EQ(Call(dovecot->server(), "alice", "secret1", "QUIT").result, 1);
    // The previous QUIT closed the session, so a QUIT with none open fails.
    EXPECT_THAT(Call(dovecot->server(), "alice", "secret1", "QUIT").error, HasSubstr("No session"));
}

// Without UIDL among the server's capabilities, UIDL is not asked for and the session goes on.
TEST_F(Pop3Test, NoUidlOfferedSaysSoAndTheSessionGoesOn) {
    // One 5-byte message, and a capability list without UIDL.
    std::vector<ScriptedPeer::Step> script = ScriptedPeer::Pop3LoggedIn(kGreeting, {5});
    script.insert(script.end(), {ScriptedPeer::Receive(), ScriptedPeer::Send("+OK\r\nx\r\n.\r\n"),
                                 ScriptedPeer::Receive(), ScriptedPeer::Send("+OK\r\n")});
    ScriptedPeer peer(script);
    EXPECT_THAT(Call(peer.server(), "u", "p", "UIDL 1").error, HasSubstr("No UIDL"));
    EXPECT_EQ(Call(peer.server(), "u", "p", "SAVE 1").result, 1);
    BFreeArray(&array);
    EXPECT_THAT(peer.Received(),
                testing::ElementsAre("CAPA", "USER u", "PASS p", "STAT", "LIST", "RETR 1", "QUIT"));
}

TEST(UidList, IdsThatAreNotPrintableOrNotUniqueNameNoMessage) {
    // Both "dup" ids, the id with a control byte and the 71-character one come back empty. Number
    // 6 is absent and also empty, and only numbers 1 to 7 appear in the result.
    const std::string answer = "1 a\r\n2 dup\r\n3 dup\r\n4 b\x01c\r\n5 " + std::string(71, 'x') +
                               "\r\n7 z\r\n9 q\r\n.\r\n";
    mail::MemorySource source(answer);
    mail::LineReader reader(source);
    std::vector<std::string> uids;
    mail::ReadStatus status;
    EXPECT_TRUE(mail::ReadUidList(reader, 8, uids, status));
    EXPECT_THAT(uids, testing::ElementsAre("a", "", "", "", "", "", "z"));
}

// Releasing a zeroed array twice and a null pointer all leave every slot null.
TEST(FreeArray, HarmlessOnEmptyAndReleasedArrays) {
    MailArray array{};
    BFreeArray(&array);
    BFreeArray(&array);
    BFreeArray(nullptr);
    for (char* slot : array.slot) EXPECT_EQ(slot, nullptr);
}

// The timestamp is the bracketed text with an '@', taken from the innermost brackets. Brackets
// holding a blank, a control byte or a byte above ASCII are skipped, and unclosed brackets give
// none.
TEST(ApopTimestamp, TheBracketsThatHoldAMessageId) {
    const struct {
        const char* greeting;
        const char* timestamp;
    } cases[] = {
        {"+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>",
         "<1896.697170952@dbc.mtview.ca.us>"},
        {"+OK <ready> server <1896.697170952@dbc.mtview.ca.us>",
         "<1896.697170952@dbc.mtview.ca.us>"},
        {"+OK a <b <c@d> e", "<c@d>"},
        {"+OK <> <x@y>", "<x@y>"},
        {"+OK <no-at-sign> only", ""},
        {"+OK plain server", ""},
        {"+OK <unclosed@x", ""},
        // A challenge the peer chose freely is no timestamp.
        {"+OK <a\x01b@c>", ""},
        {"+OK <a\x82\xA0@c>", ""},
        {"+OK <a b@c> <d@e>", "<d@e>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mail::ApopTimestamp(c.greeting), c.timestamp) << c.greeting;
}

}  // namespace
