/*
 * Turns the arguments into a CommandLine: options set the mode or an informational action, and a
 * mailto: argument becomes a MailDraft. DraftFromMailto splits the link into its address part and
 * its &-separated fields. Every piece goes through Decode, which turns percent-encoded UTF-8 into
 * Shift-JIS. Addresses are split on commas and trimmed, the subject is flattened to one line and
 * the body gets CR LF breaks. All addresses, from the address part and the to, cc and bcc fields,
 * are joined by FormatRecipientLine into the draft's destination.
 */
#include "app/command_line.h"

#include <vector>

#include "recipients/recipient_line.h"
#include "text/hex_digit.h"
#include "text/sjis.h"

namespace {

// Only ASCII capitals of text are folded to small letters, so prefix must be given in small
// letters; for example "MailTo:x" matches "mailto:".
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

// %XX sequences to their bytes, then UTF-8 to Shift-JIS. A '%' not followed by two hex
// digits stays as it is; '+' is a plus sign in a mail link.
std::string Decode(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The check i + 2 < size requires both hex digits to be present: in "a%4" (size 3, i = 1)
        // it fails, so "%4" is kept as it is.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            // For example "%E3" gives 14 * 16 + 3 = 227, a single byte.
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    // The whole byte string is converted at once, so a UTF-8 character spread over several %XX
    // sequences is joined before conversion.
    return sjis::FromUtf8(bytes);
}

// Every line break (CR LF, LF or CR alone) as CR LF, as a multi-line box holds it.
std::string WithCrLf(std::string_view text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines += "\r\n";
            // CR followed by LF counts as one break, while LF followed by CR counts as two.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            lines += text[i];
        }
    }
    return lines;
}

// A one-line box: line breaks become blanks.
std::string OneLine(std::string_view text) {
    std::string line(text);
    // Each byte is replaced on its own, so CR LF becomes two blanks.
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

// The addresses of a comma-separated list, decoded, blanks around them dropped.
void AddAddresses(std::string_view list, std::vector<std::string>& addresses) {
    // Decoding comes before splitting, so an encoded comma (%2C) also separates addresses.
    const std::string decoded = OneLine(Decode(list));
    std::size_t start = 0;
    // The <= takes the piece after the last comma, or the whole text when there is none; start =
    // size + 1 then ends the loop.
    while (start <= decoded.size()) {
        std::size_t comma = decoded.find(',', start);
        if (comma == std::string::npos) comma = decoded.size();
        std::string_view address = std::string_view(decoded).substr(start, comma - start);
        while (!address.empty() && address.front() == ' ') address.remove_prefix(1);
        while (!address.empty() && address.back() == ' ') address.remove_suffix(1);
        // Empty pieces, as in "a,,b" or a link with no address, add nothing.
        if (!address.empty()) addresses.emplace_back(address);
        start = comma + 1;
    }
}

}  // namespace

MailDraft DraftFromMailto(std::string_view url) {
    // The caller must have checked that the text starts with "mailto:" in any case; the seven
    // characters are dropped without a check.
    url.remove_prefix(std::string_view("mailto:").size());
    const std::size_t question = url.find('?');
    std::vector<std::string> to, cc, bcc;
    // When there is no '?', substr takes the whole rest as the address part.
    AddAddresses(url.substr(0, question), to);
    MailDraft draft;
    std::string_view fields = question == std::string_view::npos ? "" : url.substr(question + 1);
    while (!fields.empty()) {
        const std::size_t amp = fields.find('&');
        const std::string_view field = fields.substr(0, amp);
        // The last field (no '&' left) empties fields, which ends the loop.
        fields = amp == std::string_view::npos ? "" : fields.substr(amp + 1);
        const std::size_t equals = field.find('=');
        // A field without '=', including the empty one of "&&", is passed over.
        if (equals == std::string_view::npos) continue;
        const std::string_view name = field.substr(0, equals);
        const std::string_view value = field.substr(equals + 1);
        auto is = [&](std::string_view known) {
            // Equal sizes turn the prefix test into a whole-name match that ignores case:
            // "Subject" matches, "subjects" does not.
            return name.size() == known.size() && StartsWithNoCase(name, known);
        };
        if (is("to")) {
            // Addresses from to fields come after those of the address part, in link order;
            // repeated cc and bcc fields add up the same way.
            AddAddresses(value, to);
        } else if (is("cc")) {
            AddAddresses(value, cc);
        } else if (is("bcc")) {
            AddAddresses(value, bcc);
        } else if (is("subject")) {
            // A later subject or body field replaces an earlier one.
            draft.subject = OneLine(Decode(value));
        } else if (is("body")) {
            draft.body = WithCrLf(Decode(value));
        }
    }
    draft.destination = FormatRecipientLine(to, cc, bcc);
    return draft;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    // The loop stops at the first argument that asks for help, the version or is unknown, and
    // later arguments are not read. Of several mail links, the last one wins.
    for (int i = 1; i < argc && line.action == CommandLine::Action::Run; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--receive") {
            line.receive = true;
        } else if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::Help;
        } else if (argument == "--version") {
            line.action = CommandLine::Action::Version;
        } else if (StartsWithNoCase(argument, "mailto:")) {
            // The whole argument, prefix included, is passed, as DraftFromMailto expects.
            line.draft = DraftFromMailto(argument);
        } else {
            line.action = CommandLine::Action::Unknown;
            line.argument = argument;
        }
    }
    return line;
}

std::string_view UsageText() {
    return "Usage: mirunero [--receive] [mailto:ADDRESS?subject=...&body=...]\n"
           "\n"
           "Writes short mails and sends them over SMTP; with --receive (or Shift held\n"
           "at start) fetches the waiting mails over POP3 into popmail.log.\n"
           "\n"
           "  --receive     start in receive mode\n"
           "  mailto:...    open the compose window filled in from a mail link\n"
           "  --help        show this text and end\n"
           "  --version     show the version and end\n";
}
