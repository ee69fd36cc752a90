/*
 * Converts the compose window's destination line to and from three lists of tab-prefixed
 * addresses. ParseRecipientLine cuts the line at commas and gives each piece to AddRecipient,
 * which files it by the prefix before its first colon. RecipientArgument and LogAddressList render
 * those lists, and FormatRecipientLine builds a line from the picker's entries.
 */
#include "recipients/recipient_line.h"

#include "text/sjis.h"

namespace {

constexpr const char* kWhiteSpace = " \t\r\n\v\f";

// All tabs, or an empty string, give an empty result, as find_first_not_of then returns npos.
std::string WithoutLeadingTabs(std::string text) {
    text.erase(0, text.find_first_not_of('\t'));
    return text;
}

}  // namespace

void AddRecipient(std::string token, RecipientLists& lists) {
    std::string prefix = "to";
    const std::size_t colon = sjis::Find(token, ':');
    if (colon != sjis::npos) {
        // Example: "Bcc: x@y" gives prefix "bcc" and leaves " x@y" for the trim below; without a
        // colon the token keeps prefix "to".
        prefix = sjis::ToLower(std::string_view(token).substr(0, colon));
        token.erase(0, colon + 1);
    }
    // Not the ideographic space: only these single-byte blanks count.
    token.erase(0, token.find_first_not_of(kWhiteSpace));
    // An all-blank token is emptied by the first erase; npos + 1 wraps to 0 here, so the second
    // erase leaves it empty.
    token.erase(token.find_last_not_of(kWhiteSpace) + 1);

    // "bcc" before "cc", which it contains; by substring, so " cc" after a separator
    // and "Cc" alike match.
    std::string* list = nullptr;
    if (sjis::Contains(prefix, "to")) {
        list = &lists.to;
    } else if (sjis::Contains(prefix, "bcc")) {
        list = &lists.bcc;
    } else if (sjis::Contains(prefix, "cc")) {
        list = &lists.cc;
    }
    if (list) *list += "\t" + token;
}

RecipientLists ParseRecipientLine(std::string_view line) {
    RecipientLists lists;
    std::size_t comma;
    while ((comma = sjis::Find(line, ',')) != sjis::npos) {
        const bool blankBefore = comma > 0 && (line[comma - 1] == ' ' || line[comma - 1] == '\t');
        AddRecipient(std::string(line.substr(0, blankBefore ? comma - 1 : comma)), lists);
        line.remove_prefix(comma + 1);
    }
    AddRecipient(std::string(line), lists);
    return lists;
}

std::string FormatRecipientLine(std::span<const std::string> to, std::span<const std::string> cc,
                                std::span<const std::string> bcc) {
    std::string line;
    auto append = [&line](std::span<const std::string> entries, std::string_view separator) {
        for (const std::string& entry : entries) {
            line += separator;
            line += entry;
        }
    };
    // Example: to {a} and cc {b} give " , a , cc:b", which the erase below turns into "a , cc:b".
    append(to, " , ");
    append(cc, " , cc:");
    append(bcc, " , bcc:");
    // The first separator goes, and with it blanks and commas a first To entry starts with.
    line.erase(0, line.find_first_not_of(" ,"));
    return line;
}

std::string RecipientArgument(const RecipientLists& lists) {
    std::string argument = lists.to;
    // Example: to "\ta" and cc "\tb" give "\ta\tcc\tb", then "a\tcc\tb"; an empty To list leaves
    // "cc\tb".
    if (!lists.cc.empty()) argument += "\tcc" + lists.cc;
    if (!lists.bcc.empty()) argument += "\tbcc" + lists.bcc;
    return WithoutLeadingTabs(std::move(argument));
}

// Example: "\ta\tb" becomes "a" and, on the next line, ten blanks and "b".
std::string LogAddressList(std::string_view list) {
    std::string layout;
    for (const char c : WithoutLeadingTabs(std::string(list))) {
        if (c == '\t') {
            layout += "\n          ";  // under the text after the ten-character label
        } else {
            layout += c;
        }
    }
    return layout;
}
