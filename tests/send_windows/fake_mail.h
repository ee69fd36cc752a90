// Stands in for the mail library in window tests: records every BSendMail call and answers
// with the result the test sets.
#pragma once

#include <string>
#include <vector>

namespace fake_mail {

struct SendMailCall {
    std::string server, recipients, from, subject, body, extra;
};

// Empties the record and makes the next calls succeed.
void Reset();
// What the next calls return, and the reason they leave in the error buffer.
void ReplyWith(int result, const std::string& error);
const std::vector<SendMailCall>& Calls();

}  // namespace fake_mail
