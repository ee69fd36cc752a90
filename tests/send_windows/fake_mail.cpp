/*
 * Replaces the mail library's two send functions with stubs that record each call and answer with
 * a result and error text set in advance. Tests set the answer with ReplyWith before sending, then
 * read the recorded calls from Calls. A gtest listener clears the calls and restores a success
 * with empty error text before each test, so no test sees another's calls or reply.
 */
#include "fake_mail.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "transport/mail.h"

namespace fake_mail {
namespace {

// The calls recorded in the current test, in order.
std::vector<SendMailCall> gCalls;
// The default of 1 is what the window treats as a successful send.
int gResult = 1;
std::string gError;

// gtest calls OnTestStart before each test begins.
class FreshForEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        gCalls.clear();
        ReplyWith(1, "");
    }
};

// Registers the listener during static initialisation, before any test runs. gtest's listener list
// takes ownership of the object.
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

}  // namespace fake_mail

int BSendMailAuth(const char* server, const char* user, const char* password,
                  const char* recipients, const char* from, const char* subject, const char* body,
                  const char* extra, char* error) {
    // The fields go in SendMailCall's declared order, with user and password last.
    fake_mail::gCalls.push_back({server, recipients, from, subject, body, extra, user, password});
    // The copy is cut to MailSendErrorBytes, including the terminating null.
    std::snprintf(error, MailSendErrorBytes, "%s", fake_mail::gError.c_str());
    return fake_mail::gResult;
}

int BSendMail(const char* server, const char* recipients, const char* from, const char* subject,
              const char* body, const char* extra, char* error) {
    // Sends without a login are recorded with an empty user and password.
    return BSendMailAuth(server, "", "", recipients, from, subject, body, extra, error);
}
