/*
 * Converts HTML into plain text byte by byte with a state machine over Text, Tag, Comment and
 * Entity, so markup split across Write calls still parses. Tags matter only by name: br and block
 * elements end lines, pre keeps its whitespace, td and th leave a blank, and script, style, head
 * and title hide everything up to their closing tag. Entities are decoded to code points and
 * passed through sjis::FromUtf8. Outside pre, runs of blanks shrink to one space shown only
 * between visible text. Each Write and Close hands the gathered out_ on to next_, and Close also
 * closes next_.
 */
#include "transport/mime_html.h"

#include <cstdint>

#include "text/sjis.h"
#include "transport/mime_codec.h"

namespace mime {
namespace {

// Tag text beyond this is not stored, though scanning for the closing '>' goes on; only the
// leading name is used.
constexpr std::size_t kMaxTagBytes = 64;  // enough for the element name
// A longer "&..." run is not taken as an entity and is shown as written.
constexpr std::size_t kMaxEntityBytes = 12;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiAlnum(char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool OneOf(const std::string& name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
        if (name == n) return true;
    }
    return false;
}

// Elements that stand on lines of their own.
bool IsBlockElement(const std::string& name) {
    return OneOf(name, {"p",       "div",    "tr",       "li",      "ul",         "ol",
                        "dl",      "dt",     "dd",       "h1",      "h2",         "h3",
                        "h4",      "h5",     "h6",       "table",   "blockquote", "hr",
                        "address", "center", "section",  "article", "header",     "footer",
                        "nav",     "form",   "fieldset", "caption", "body"});
}

// Case-sensitive lookup; 0 means unknown, which EndEntity shows as written.
std::uint32_t NamedEntity(const std::string& name) {
    struct Entity {
        std::string_view name;
        std::uint32_t code;
    };
    static constexpr Entity kEntities[] = {
        {"amp", 0x26},      {"lt", 0x3C},      {"gt", 0x3E},      {"quot", 0x22},
        {"apos", 0x27},     {"nbsp", 0xA0},    {"ensp", 0x2002},  {"emsp", 0x2003},
        {"thinsp", 0x2009}, {"copy", 0xA9},    {"reg", 0xAE},     {"yen", 0xA5},
        {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"laquo", 0xAB},
        {"raquo", 0xBB},    {"middot", 0xB7},  {"times", 0xD7},   {"divide", 0xF7},
        {"deg", 0xB0},      {"plusmn", 0xB1},  {"lsquo", 0x2018}, {"rsquo", 0x2019},
        {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"bull", 0x2022},  {"trade", 0x2122},
        {"euro", 0x20AC},   {"sect", 0xA7},    {"para", 0xB6},    {"larr", 0x2190},
        {"rarr", 0x2192},   {"uarr", 0x2191},  {"darr", 0x2193},
    };
    for (const Entity& e : kEntities) {
        if (e.name == name) return e.code;
    }
    return 0;
}

// digits still starts with '#'. "#65" and "#x41" both give 65. A bad digit gives 0xFFFFFFFF, and
// the limit check before each step stops the value at most one digit past 0x10FFFF, so it cannot
// wrap; both land on the substitute in EndEntity. "#" or "#x" alone gives 0, which EndEntity turns
// into a blank.
std::uint32_t NumericEntity(const std::string& digits) {
    const bool hex = digits.size() > 1 && (digits[1] == 'x' || digits[1] == 'X');
    std::uint32_t code = 0;
    for (std::size_t i = hex ? 2 : 1; i < digits.size(); ++i) {
        const int v = HexValue(digits[i]);
        if (v < 0 || (!hex && v > 9) || code > 0x10FFFF) return 0xFFFFFFFF;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
    }
    return code;
}

// Callers pass only code points up to 0x10FFFF outside the surrogate range; the value picks one to
// four bytes.
std::string Utf8(std::uint32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

}  // namespace

// Parser state carries over between calls; only the finished output is handed on.
void HtmlText::Write(std::string_view html) {
    for (char c : html) Take(c);
    next_.Write(out_);
    out_.clear();
}

// An entity still open is shown literally; an unclosed tag or comment is dropped.
void HtmlText::Close() {
    if (state_ == State::Entity) {
        Visible("&");
        Visible(entity_);
    }
    state_ = State::Text;
    next_.Write(out_);
    out_.clear();
    next_.Close();
}

void HtmlText::Take(char c) {
    switch (state_) {
        case State::Text:
            if (c == '<') {
                state_ = State::Tag;
                tag_.clear();
                quote_ = 0;
            } else if (c == '&') {
                state_ = State::Entity;
                entity_.clear();
            } else {
                TextByte(c);
            }
            return;
        case State::Tag:
            // A tag must start with a letter, '/', '!' or '?'; otherwise the '<' was text, as in
            // "a < b", and the current byte is fed again as text.
            if (tag_.empty() && !(IsAsciiLetter(c) || c == '/' || c == '!' || c == '?')) {
                state_ = State::Text;  // a lone "<" in the text
                Visible("<");
                Take(c);
            } else if (quote_ != 0) {
                // Inside a quoted attribute value only the matching quote ends it, so a '>' there
                // does not close the tag.
                if (c == quote_) quote_ = 0;
            } else if (c == '>') {
                state_ = State::Text;
                EndTag();
            } else if (tag_.size() > 1 && (c == '"' || c == '\'')) {
                // Quotes count only after the first two tag bytes, and are not stored in tag_.
                quote_ = c;
            } else if (tag_.size() < kMaxTagBytes) {
                tag_ += c;
                // The first three bytes "!--" start a comment, whatever follows.
                if (tag_ == "!--") {
                    state_ = State::Comment;
                    dashes_ = 0;
                }
            }
            return;
        case State::Comment:
            // A comment ends at '>' after two or more dashes, so "-->" and "--->" both end it;
            // dashes_ counts the run of '-' just seen.
            if (c == '>' && dashes_ >= 2) state_ = State::Text;
            dashes_ = c == '-' ? dashes_ + 1 : 0;
            return;
        case State::Entity:
            if (c == ';') {
                state_ = State::Text;
                EndEntity();
            } else if ((IsAsciiAlnum(c) || (c == '#' && entity_.empty())) &&
                       entity_.size() < kMaxEntityBytes) {
                // '#' is allowed only as the first byte, for numeric entities.
                entity_ += c;
            } else {
                state_ = State::Text;  // not an entity after all
                Visible("&");
                Visible(entity_);
                Take(c);
            }
            return;
    }
}

// Outside pre a blank only marks that a space may be needed. Inside pre, LF breaks the line even
// when it is empty, CR is dropped, and tab, space and form feed each become a space.
void HtmlText::TextByte(char c) {
    if (!IsBlank(c)) {
        Visible(std::string_view(&c, 1));
    } else if (preDepth_ == 0) {
        blankPending_ = true;
    } else if (c == '\n') {
        Break(true);
    } else if (c != '\r') {
        Visible(" ");
    }
}

// Hidden content is dropped. A pending blank becomes one space only when the line already has
// text, so blanks at the start of a line vanish.
void HtmlText::Visible(std::string_view text) {
    if (!hiddenUntil_.empty() || text.empty()) return;
    if (blankPending_ && lineHasText_) out_ += ' ';
    blankPending_ = false;
    out_.append(text);
    lineHasText_ = true;
}

void HtmlText::EndTag() {
    const bool closing = !tag_.empty() && tag_[0] == '/';
    const std::size_t start = closing ? 1 : 0;
    std::size_t end = start;
    while (end < tag_.size() && IsAsciiAlnum(tag_[end])) ++end;
    // The name is the run of letters and digits after an optional '/', lowercased: "/TD class=x"
    // gives a closing "td".
    const std::string name = sjis::ToLower(std::string_view(tag_).substr(start, end - start));
    if (!hiddenUntil_.empty()) {
        // While hidden, only the matching closing tag matters; every other tag, block ones
        // included, is ignored.
        if (closing && name == hiddenUntil_) hiddenUntil_.clear();
        return;
    }
    // A "<script/>" hides nothing.
    const bool selfClosing = !tag_.empty() && tag_.back() == '/';
    if (OneOf(name, {"script", "style", "head", "title"})) {
        if (!closing && !selfClosing) hiddenUntil_ = name;
    } else if (name == "br") {
        Break(true);
    } else if (name == "pre") {
        Break(false);
        // Counts nested pre elements and never drops below 0, so an extra "</pre>" leaves it at 0.
        preDepth_ = closing ? (preDepth_ > 0 ? preDepth_ - 1 : 0) : preDepth_ + 1;
    } else if (IsBlockElement(name)) {
        Break(false);
    } else if (name == "td" || name == "th") {
        // Cells on one row get a blank between them, which Visible turns into one space.
        blankPending_ = true;
    }
}

void HtmlText::EndEntity() {
    // "&;" is shown as it stands.
    if (entity_.empty()) {
        Visible("&;");
        return;
    }
    const std::uint32_t code =
        !entity_.empty() && entity_[0] == '#' ? NumericEntity(entity_) : NamedEntity(entity_);
    // Unknown names are shown as written; a numeric 0 goes on to the control case below and
    // becomes a blank.
    if (code == 0 && entity_[0] != '#') {
        Visible("&" + entity_ + ";");  // unknown: shown as written
    } else if (code == 0xA0 || code == 0x2002 || code == 0x2003 || code == 0x2009) {
        Visible(" ");  // a space that does not collapse
    } else if (code < 0x20 || code == 0x7F) {
        // Control characters, a numeric 0 among them, count as blanks.
        TextByte(' ');
    } else if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        // Values past 0x10FFFF, NumericEntity's 0xFFFFFFFF among them, and surrogates get the
        // substitute.
        Visible(sjis::kSubstituteSjis);
    } else {
        Visible(sjis::FromUtf8(Utf8(code)));
    }
}

// always is set for br and for LF inside pre, so each ends a line even when it is empty and
// repeated ones leave blank lines; block elements only end a line that has text, so nested blocks
// do not stack empty lines.
void HtmlText::Break(bool always) {
    if (!hiddenUntil_.empty()) return;
    if (lineHasText_ || always) out_ += '\n';
    lineHasText_ = false;
    blankPending_ = false;
}

}  // namespace mime
