// Stands in for the mail library in window tests: records every BSendMail and BSendMailAuth
// call (user and password empty for BSendMail) and answers
// with the result the test sets. Every test starts with an empty record and calls that
// succeed.
#pragma once

#include <string>
#include <vector>

namespace fake_mail {

struct SendMailCall {
    std::string server, recipients, from, subject, body, extra;
    std::string user, password;  // BSendMailAuth only
};

// What the next calls return, and the reason they leave in the error buffer.
void ReplyWith(int result, const std::string& error);
const std::vector<SendMailCall>& Calls();
// The next calls wait (at most 5 s) for BInterrupt, as a silent server would, and then fail
// with "Cancelled".
void WaitForCancel();

}  // namespace fake_mail
