// The message that BSendMail sends: recipients read from the tab-separated argument, and the
// RFC 5322 / MIME text built from Shift-JIS input.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// One address as the user wrote it: "name<addr>" or a bare address.
struct Address {
    std::string name;     // display name, Shift-JIS, without quotes; may be empty
    std::string mailbox;  // what goes between the angle brackets
};
// A text with a line break inside is all mailbox, which MailboxProblem then refuses.
Address SplitAddress(std::string_view written);

// Why the mailbox cannot go into an SMTP command or a header; empty when it can.
std::string MailboxProblem(std::string_view mailbox);

// The tab-separated recipient argument: To addresses, then optionally the word cc and the Cc
// addresses, then optionally the word bcc and the Bcc addresses. Empty entries are skipped.
struct Recipients {
    std::vector<Address> to;
    std::vector<Address> cc;
    std::vector<Address> bcc;
    bool empty() const { return to.empty() && cc.empty() && bcc.empty(); }
};
Recipients ParseRecipients(std::string_view argument);

struct OutgoingMail {
    Address from;
    std::vector<Address> to;
    std::vector<Address> cc;
    std::string subject;  // Shift-JIS
    std::string body;     // Shift-JIS; lines end in CR LF, LF or CR
};

// The whole message with CR LF line ends, no line over 998 bytes, not yet dot-stuffed.
std::string ComposeMessage(const OutgoingMail& mail, std::time_t now);

// A header field value as RFC 2047 encoded words ("=?ISO-2022-JP?B?...?=" when the text fits
// that charset, else UTF-8), each at most 75 characters, joined by CR LF and a blank.
std::string EncodedWords(std::string_view sjisText);

std::string Base64(std::string_view bytes);

}  // namespace mail
