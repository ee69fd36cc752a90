// The destination line, both ways: entries separated by " , " as the recipient picker
// writes them, each an address or "cc:" / "bcc:" (or "to:") followed by one.
#pragma once

#include <span>
#include <string>
#include <string_view>

// Each list is a sequence of "\t" + address, in the order of the line.
struct RecipientLists {
    std::string to, cc, bcc;
};

// Classifies one token and appends "\t" + its address to the list its prefix names; a
// token whose prefix names none is dropped.
void AddRecipient(std::string token, RecipientLists& lists);

// Splits the line at every comma. A blank just before a comma is the separator the picker
// writes and is dropped; any other byte there belongs to the address.
RecipientLists ParseRecipientLine(std::string_view line);

// The line the picker writes for its three lists of entries, To first. Blanks and commas at
// the start of the line are left out.
std::string FormatRecipientLine(std::span<const std::string> to, std::span<const std::string> cc,
                                std::span<const std::string> bcc);

// The tab-separated recipient argument of the mail library: the To addresses, then "cc"
// and the Cc addresses, then "bcc" and the Bcc addresses. Never longer than the line.
std::string RecipientArgument(const RecipientLists& lists);

// One list as the send log shows it: one address per line, indented under the label.
std::string LogAddressList(std::string_view list);
