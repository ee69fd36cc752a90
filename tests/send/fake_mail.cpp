/*
 * Replaces the mail library's send and interrupt calls for tests. BSendMail passes empty user and
 * password on to BSendMailAuth. That call appends every call to gCalls and answers from gResult
 * and gError, which ReplyWith sets. After WaitForCancel, sends poll gInterrupted, which BInterrupt
 * sets, and then fail. A listener registered during static initialisation resets all of this
 * before each test.
 */
#include "fake_mail.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "mail/mail.h"

namespace fake_mail {
namespace {

std::vector<SendMailCall> gCalls;
int gResult = 1;
std::string gError;
bool gWaitForCancel = false;
// Atomic because the waiting send blocks its own caller, so the flag can only be set from another
// thread.
std::atomic<bool> gInterrupted{false};

class FreshForEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        gCalls.clear();
        ReplyWith(1, "");
        gWaitForCancel = false;
        gInterrupted = false;
    }
};

// Runs once during static initialisation; gtest takes ownership of the appended listener.
const bool gRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshForEachTest);
    return true;
}();

}  // namespace

void ReplyWith(int result, const std::string& error) {
    gResult = result;
    gError = error;
}

const std::vector<SendMailCall>& Calls() {
    return gCalls;
}

void WaitForCancel() {
    gWaitForCancel = true;
}

}  // namespace fake_mail

int BSendMailAuth(const char* server, const char* user, const char* password,
                  const char* recipients, const char* from, const char* subject, const char* body,
                  const char* extra, char* error) {
    fake_mail::gCalls.push_back({server, recipients, from, subject, body, extra, user, password});
    if (fake_mail::gWaitForCancel) {
        // Sleeps 10 ms per turn while waited counts milliseconds, so it gives up after at most 500
        // turns, about 5 s.
        for (int waited = 0; !fake_mail::gInterrupted && waited < 5000; waited += 10) usleep(10000);
        std::strcpy(error, "Cancelled (DATA: cancelled)");
        return 0;
    }
    // The copy is bounded by MailSendErrorBytes, so a longer reason is cut.
    std::snprintf(error, MailSendErrorBytes, "%s", fake_mail::gError.c_str());
    return fake_mail::gResult;
}

int BSendMail(const char* server, const char* recipients, const char* from, const char* subject,
              const char* body, const char* extra, char* error) {
    return BSendMailAuth(server, "", "", recipients, from, subject, body, extra, error);
}

int BInterrupt(int interrupt) {
    // Only a nonzero argument sets the flag; zero leaves it as it was.
    if (interrupt) fake_mail::gInterrupted = true;
    return 1;
}
