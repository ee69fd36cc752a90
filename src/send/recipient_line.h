// The destination line: entries separated by " , " as the recipient picker writes them,
// each an address or "cc:" / "bcc:" (or "to:") followed by one.
#pragma once

#include <string>
#include <string_view>

// Each list is a sequence of "\t" + address, in the order of the line.
struct RecipientLists {
    std::string to, cc, bcc;
};

// Classifies one token and appends "\t" + its address to the list its prefix names; a
// token whose prefix names none is dropped.
void AddRecipient(std::string token, RecipientLists& lists);

// Splits the line at every comma, dropping the one separator byte before each comma.
RecipientLists ParseRecipientLine(std::string_view line);

// The tab-separated recipient argument of the mail library: the To addresses, then "cc"
// and the Cc addresses, then "bcc" and the Bcc addresses. Never longer than the line.
std::string RecipientArgument(const RecipientLists& lists);

// One list as the send log shows it: one address per line, indented under the label.
std::string LogAddressList(std::string_view list);
