/*
 * Builds an outgoing mail from Shift-JIS input, and parses the recipient argument and the
 * "name<addr>" forms. ComposeMessage writes Date, From, To or Cc, Subject, Message-ID and
 * MIME-Version, then a text/plain part. Text goes out as ISO-2022-JP when every character converts
 * strictly; otherwise the body is UTF-8 in base64 and header words are UTF-8 encoded words.
 * OutgoingMail has no Bcc list, so Bcc addresses never reach the headers.
 */
#include "mail/compose.h"

#include <unistd.h>

#include <random>

#include "text/converter.h"
#include "text/sjis.h"

namespace mail {
namespace {

// The RFC 5322 limit on a line, not counting its CR LF.
constexpr std::size_t kMaxLine = 998;
constexpr std::size_t kMaxPlainName = 60;  // longer display names are folded as encoded words

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Strips blanks and line breaks from both ends; all-blank text becomes empty.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// CR, LF and other control bytes become blanks: a typed text can never start a new line.
std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return line;
}

// Empty text counts as printable; any Shift-JIS byte of 0x80 or more fails the test.
bool IsPrintableAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Six JIS X 0208 characters that code page 932 and ISO-2022-JP tie to different Unicode
// characters; replaced before the text goes out, so that "10時～12時" stays ISO-2022-JP.
struct JisForm {
    std::string_view cp932, jis;  // UTF-8
};
constexpr JisForm kJisForms[] = {
    {"\xEF\xBD\x9E", "\xE3\x80\x9C"},  // FULLWIDTH TILDE -> WAVE DASH
    {"\xE2\x88\xA5", "\xE2\x80\x96"},  // PARALLEL TO -> DOUBLE VERTICAL LINE
    {"\xEF\xBC\x8D", "\xE2\x88\x92"},  // FULLWIDTH HYPHEN-MINUS -> MINUS SIGN
    {"\xEF\xBF\xA0", "\xC2\xA2"},      // FULLWIDTH CENT SIGN -> CENT SIGN
    {"\xEF\xBF\xA1", "\xC2\xA3"},      // FULLWIDTH POUND SIGN -> POUND SIGN
    {"\xEF\xBF\xA2", "\xC2\xAC"},      // FULLWIDTH NOT SIGN -> NOT SIGN
};

// Each search restarts after the inserted text, so a replacement is never scanned again. The cent
// sign, for example, shrinks from three UTF-8 bytes to two.
void UseJisForms(std::string& utf8) {
    for (const JisForm& form : kJisForms) {
        for (std::size_t at = utf8.find(form.cp932); at != std::string::npos;
             at = utf8.find(form.cp932, at + form.jis.size())) {
            utf8.replace(at, form.cp932.size(), form.jis);
        }
    }
}

// ISO-2022-JP, the charset Japanese mail is read in everywhere, when every character fits.
bool ToIso2022Jp(std::string_view sjisText, std::string& jis) {
    // Shift and escape bytes typed into the text would confuse the reader's decoder.
    if (sjisText.find_first_of("\x1B\x0E\x0F") != std::string_view::npos) return false;
    std::string utf8;
    // Shift-JIS is read as CP932 into UTF-8; Strict fails on any unmappable character, and then
    // the caller falls back to UTF-8.
    if (!text::Converter("UTF-8", "CP932").Strict(sjisText, utf8)) return false;
    UseJisForms(utf8);
    return text::Converter("ISO-2022-JP", "UTF-8").Strict(utf8, jis);
}

// For example, Word("UTF-8", "a") gives "=?UTF-8?B?YQ==?=".
std::string Word(std::string_view charset, std::string_view bytes) {
    return "=?" + std::string(charset) + "?B?" + Base64(bytes) + "?=";
}

// Lines end in CR LF whatever the body box gave.
std::string NormaliseLineEnds(std::string_view text) {
    // Reserve a little extra for the CR added to each bare LF.
    std::string normal;
    normal.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            normal += "\r\n";
            // A CR LF pair, a lone CR and a lone LF each become exactly one CR LF: "a\rb\n" gives
            // "a\r\nb\r\n".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            normal += "\r\n";
        } else {
            normal += c;
        }
    }
    return normal;
}

// Checks each CR LF-separated line against kMaxLine, including a last line without a line end;
// empty text fits.
bool LinesFit(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (end - start > kMaxLine) return false;
        start = end + 2;
    }
    return true;
}

// An empty name gives the bare mailbox. The quoted form is used only for printable ASCII of at
// most 60 bytes without "=?", which a reader could take for an encoded word. For example, Smith,
// J. becomes "Smith, J." <j@x>.
std::string FormatAddress(const Address& address) {
    std::string name = OneLine(Trim(address.name));
    if (name.empty()) return address.mailbox;
    std::string phrase;
    if (IsPrintableAscii(name) && name.size() <= kMaxPlainName &&
        name.find("=?") == std::string::npos) {
        // A quoted string keeps specials such as ',' or '.' from splitting the name.
        phrase = "\"";
        for (char c : name) {
            if (c == '"' || c == '\\') phrase += '\\';
            phrase += c;
        }
        phrase += "\"";
    } else {
        phrase = EncodedWords(name);
    }
    return phrase + " <" + address.mailbox + ">";
}

std::string AddressHeader(std::string_view field, const std::vector<Address>& addresses) {
    std::string header(field);
    header += ": ";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // Each further address starts a folded continuation line, which keeps a long list under
        // the line limit.
        if (i > 0) header += ",\r\n ";
        header += FormatAddress(addresses[i]);
    }
    return header + "\r\n";
}

std::string SubjectHeader(std::string_view subject) {
    std::string text = OneLine(subject);
    // 9 is the length of "Subject: ".
    if (IsPrintableAscii(text) && text.find("=?") == std::string::npos &&
        text.size() + 9 <= kMaxLine)
        return "Subject: " + text + "\r\n";
    return "Subject: " + EncodedWords(text) + "\r\n";
}

// Minutes east of UTC of the local time now.
long UtcOffsetMinutes(std::tm local, [[maybe_unused]] std::time_t now) {
#ifdef _WIN32
    // _mkgmtime reads the local fields as if they were UTC, so their difference from now is the
    // offset in seconds. For example, 09:00 JST at 00:00 UTC gives 540.
    return static_cast<long>((_mkgmtime(&local) - now) / 60);
#else
    return local.tm_gmtoff / 60;
#endif
}

std::string DateHeader(std::time_t now) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&now, &local);
    long offset = UtcOffsetMinutes(local, now);
    // The sign and the absolute value are written apart, so -330 minutes comes out as "-0530".
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "Date: %s, %d %s %d %02d:%02d:%02d %c%02ld%02ld\r\n",
                  days[local.tm_wday], local.tm_mday, months[local.tm_mon], local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec, sign, offset / 60, offset % 60);
    return text;
}

std::string MessageIdHeader(std::time_t now, std::string_view fromMailbox) {
    // The domain is taken after the last '@'. It must pass MailboxProblem as "x@domain", or the
    // fixed domain below is used instead.
    std::size_t at = fromMailbox.rfind('@');
    std::string domain =
        at == std::string_view::npos ? "" : std::string(fromMailbox.substr(at + 1));
    if (domain.empty() || MailboxProblem("x@" + domain) != "") domain = "mirunero.invalid";
    std::random_device random;
    char text[128];
    // The left part is the seconds, the process id and two random values in hex, so two messages
    // sent in the same second still differ.
    std::snprintf(text, sizeof text, "Message-ID: <%lld.%d.%08x%08x@", static_cast<long long>(now),
                  static_cast<int>(getpid()), random(), random());
    return text + domain + ">\r\n";
}

std::string BodyPart(std::string_view sjisBody) {
    std::string body = NormaliseLineEnds(sjisBody);
    std::string jis;
    // ISO-2022-JP goes out as 7bit only if every line still fits kMaxLine after conversion, since
    // the escape sequences lengthen lines.
    if (ToIso2022Jp(body, jis) && LinesFit(jis)) {
        // A final CR LF is added so the part ends with a line end; an empty body stays empty.
        if (!jis.empty() && !jis.ends_with("\r\n")) jis += "\r\n";
        return "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
               "Content-Transfer-Encoding: 7bit\r\n\r\n" +
               jis;
    }
    // Characters outside ISO-2022-JP (half-width katakana, NEC specials) or endless lines:
    // UTF-8 keeps every character, base64 keeps every line short.
    std::string encoded = Base64(sjis::ToUtf8(body));
    std::string part =
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n";
    // Base64 lines are cut at 76 characters, the MIME limit.
    for (std::size_t i = 0; i < encoded.size(); i += 76) part += encoded.substr(i, 76) + "\r\n";
    return part;
}

}  // namespace

Address SplitAddress(std::string_view written) {
    written = Trim(written);
    // Taken whole, to be refused: the <...> after a break is not what the user meant to use.
    if (written.find_first_of("\r\n") != std::string_view::npos) return {"", std::string(written)};
    // The last '<' counts, and the text must end in '>': "\"Ann\" <ann@x>" gives the name Ann and
    // the mailbox ann@x. Text without both is all mailbox.
    std::size_t open = sjis::FindLast(written, '<');
    if (open == sjis::npos || !written.ends_with('>')) return {"", std::string(written)};
    std::string_view name = Trim(written.substr(0, open));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    std::string_view mailbox = Trim(written.substr(open + 1, written.size() - open - 2));
    return {std::string(name), std::string(mailbox)};
}

// An empty result means the mailbox is acceptable. Spaces, control bytes, non-ASCII bytes and the
// characters < > , " are refused, because they would break an SMTP command or a header.
std::string MailboxProblem(std::string_view mailbox) {
    if (mailbox.empty()) return "empty address";
    if (mailbox.find_first_of("\r\n") != std::string_view::npos) return "line break in the address";
    if (mailbox.size() > 254) return "address too long";
    for (unsigned char c : mailbox)
        if (c <= 0x20 || c > 0x7E || c == '<' || c == '>' || c == ',' || c == '"')
            return "address with a character mail addresses cannot hold";
    return "";
}

Recipients ParseRecipients(std::string_view argument) {
    Recipients recipients;
    std::vector<Address>* list = &recipients.to;
    std::size_t start = 0;
    // Using <= reads the entry after the last tab too. Setting start past the end finishes the
    // loop. For example, "a@x\tcc\tb@y\tbcc\tc@z" gives one address in each list. An address
    // written exactly "cc" or "bcc" cannot be given, because it switches the list instead.
    while (start <= argument.size()) {
        std::size_t tab = argument.find('\t', start);
        if (tab == std::string_view::npos) tab = argument.size();
        std::string_view entry = Trim(argument.substr(start, tab - start));
        start = tab + 1;
        if (entry == "cc")
            list = &recipients.cc;
        else if (entry == "bcc")
            list = &recipients.bcc;
        else if (!entry.empty())
            list->push_back(SplitAddress(entry));
    }
    return recipients;
}

std::string Base64(std::string_view bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        text += alphabet[v >> 18];
        text += alphabet[(v >> 12) & 63];
        text += alphabet[(v >> 6) & 63];
        text += alphabet[v & 63];
    }
    // One leftover byte gives two characters and "==", two give three characters and "=": "Ma"
    // becomes "TWE=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        text += alphabet[v >> 18];
        text += alphabet[(v >> 12) & 63];
        text += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::string EncodedWords(std::string_view sjisText) {
    // At most 75 characters a word: 42 bytes of ISO-2022-JP or 45 of UTF-8 after the
    // charset name, whole characters only, each ISO-2022-JP word back in ASCII at its end.
    std::string jis;
    // The whole text decides the charset once, so every word of one header uses the same charset.
    bool fitsJis = ToIso2022Jp(sjisText, jis);
    std::string words;
    std::string chunk;
    std::string encoded;
    auto flush = [&] {
        if (chunk.empty()) return;
        if (!words.empty()) words += "\r\n ";
        words += fitsJis ? Word("ISO-2022-JP", encoded) : Word("UTF-8", encoded);
        chunk.clear();
        encoded.clear();
    };
    // The chunk grows one Shift-JIS character at a time and is re-encoded whole each step, so the
    // ISO-2022-JP escapes are counted. 42 and 45 come from 75 minus "=?ISO-2022-JP?B?" and "?="
    // (57 base64 characters, so 42 bytes) and minus "=?UTF-8?B?" and "?=" (63, so 45 bytes).
    for (std::size_t i = 0; i < sjisText.size();) {
        std::size_t length = sjis::CharLength(sjisText, i);
        std::string longer = chunk + std::string(sjisText.substr(i, length));
        std::string candidate;
        if (fitsJis)
            ToIso2022Jp(longer, candidate);
        else
            candidate = sjis::ToUtf8(longer);
        // On overflow the finished chunk is flushed and the same character is tried again in a new
        // word. A character that overflows an empty chunk is still taken, so a character is never
        // split.
        if (candidate.size() > (fitsJis ? 42u : 45u) && !chunk.empty()) {
            flush();
            continue;
        }
        chunk = std::move(longer);
        encoded = std::move(candidate);
        i += length;
    }
    flush();
    return words;
}

// Date and Message-ID share now. Without To, Cc alone needs no To header; with neither, the empty
// undisclosed-recipients group is written.
std::string ComposeMessage(const OutgoingMail& mail, std::time_t now) {
    std::string message = DateHeader(now);
    message += AddressHeader("From", {mail.from});
    if (!mail.to.empty())
        message += AddressHeader("To", mail.to);
    else if (mail.cc.empty())
        message += "To: undisclosed-recipients:;\r\n";
    if (!mail.cc.empty()) message += AddressHeader("Cc", mail.cc);
    message += SubjectHeader(mail.subject);
    message += MessageIdHeader(now, mail.from.mailbox);
    message += "MIME-Version: 1.0\r\n";
    message += BodyPart(mail.body);
    return message;
}

}  // namespace mail
