/*
 * Turns a stream of Shift-JIS HTML into readable text with a byte-at-a-time state machine, so a
 * tag, entity or comment may be split across any number of Write calls. Take routes each byte by
 * state: a finished tag goes to EndTag, a finished entity to EndEntity, and ordinary bytes to
 * TextByte. All output passes through Visible and Break, which own the blank-collapsing and line
 * flags, and collects in m_out, handed to the next sink at the end of each Write. Close must come
 * last: it flushes an unfinished entity and an open link before closing the next sink.
 */
#include "mime/mime_html.h"

#include <cstdint>

#include "mime/mime_codec.h"
#include "text/hex_digit.h"
#include "text/sjis.h"

namespace mime {
namespace {

// Caps on what is buffered while waiting for a '>' or ';', so a missing one cannot make memory
// grow; tag bytes past the cap are dropped, though the tag still ends at its '>'.
constexpr std::size_t kMaxTagBytes = 4096;  // the element name and attributes such as a link
constexpr std::size_t kMaxEntityBytes = 12;
constexpr std::size_t kMaxLinkTextBytes = 4096;
// Shown by Close when the HTML had images but produced no visible text.
constexpr std::string_view kImagesOnly = "[画像だけのﾒｰﾙです]";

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

// Looks the name up case-sensitively in a fixed table by linear scan; 0 means unknown, so "&AMP;"
// is left as written by the callers.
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

// Takes the entity text with its leading '#': "#65" and "#x41" both give 0x41. A byte HexValue
// rejects, or a non-decimal digit in the decimal form, gives 0xFFFFFFFF, which callers treat as
// out of range. Checking the bound before each multiply keeps the value from wrapping, since
// 0x10FFFF × 16 + 15 fits in 32 bits; the last digit may still push it past 0x10FFFF, which
// callers check again.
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

// Encodes a code point as UTF-8 for the Shift-JIS converter; callers have already excluded
// surrogates and values above 0x10FFFF. For 0xA9: 0xC0 | (0xA9 >> 6) = 0xC2, then 0x80 | (0xA9 &
// 0x3F) = 0xA9.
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

// The text of an entity (without & and ;) in Shift-JIS; empty when it is unknown.
std::string EntityText(const std::string& entity) {
    const std::uint32_t code = entity[0] == '#' ? NumericEntity(entity) : NamedEntity(entity);
    // Unknown names (code 0) and out-of-range codes give empty, which Unescaped takes as leaving
    // the '&' as written.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return "";
    return sjis::FromUtf8(Utf8(code));
}

// An attribute value with its entities decoded.
std::string Unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // An entity counts only when a ';' follows within 12 bytes and the name is known;
        // otherwise the '&' is copied and scanning resumes after it. "a&amp;b" gives "a&b", while
        // "AT&T" and "&copy" without ';' stay as they are.
        const std::size_t end = value[i] == '&' ? value.find(';', i) : std::string_view::npos;
        if (end != std::string_view::npos && end > i + 1 && end - i - 1 <= kMaxEntityBytes) {
            const std::string text = EntityText(std::string(value.substr(i + 1, end - i - 1)));
            if (!text.empty()) {
                out += text;
                i = end;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// The value of an attribute of a tag ("a href=x" and the like), entities decoded; empty when
// the tag has none. Quotes, '=' and blanks never occur inside a Shift-JIS character.
std::string Attribute(std::string_view tag, std::string_view name) {
    std::size_t i = 0;
    while (i < tag.size() && !IsBlank(tag[i])) ++i;  // the element name
    // Each pass reads one attribute: blanks and '/' are skipped, the name runs to a blank, '=' or
    // '/', and an attribute without '=' (like "nowrap") moves on to the next. The first attribute
    // whose lower-cased name equals name wins, so callers pass it in lower case.
    while (i < tag.size()) {
        while (i < tag.size() && (IsBlank(tag[i]) || tag[i] == '/')) ++i;
        const std::size_t nameStart = i;
        while (i < tag.size() && !IsBlank(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
        const std::string attribute = sjis::ToLower(tag.substr(nameStart, i - nameStart));
        while (i < tag.size() && IsBlank(tag[i])) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && IsBlank(tag[i])) ++i;
        std::size_t valueStart = i, valueEnd;
        // A quoted value ends at the same quote or, if unclosed, at the end of the tag, after
        // which i passes the end and the loop stops. An unquoted value runs to the next blank.
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
            valueStart = i + 1;
            valueEnd = tag.find(tag[i], valueStart);
            if (valueEnd == std::string_view::npos) valueEnd = tag.size();
            i = valueEnd + 1;
        } else {
            while (i < tag.size() && !IsBlank(tag[i])) ++i;
            valueEnd = i;
        }
        if (attribute == name) return Unescaped(tag.substr(valueStart, valueEnd - valueStart));
    }
    return "";
}

// Lets EndLink compare link text and target without the blanks around them.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

void HtmlText::Write(std::string_view html) {
    // Everything made is handed on before returning, so nothing waits in m_out between calls; a
    // tag or entity cut by the end of html stays in m_tag or m_entity for the next call.
    for (char c : html) Take(c);
    m_next.Write(m_out);
    m_out.clear();
}

void HtmlText::Close() {
    // An entity still open at the end is shown as written, "&" and all; an unfinished tag or
    // comment is dropped.
    if (m_state == State::Entity) {
        Visible("&");
        Visible(m_entity);
    }
    EndLink();
    // Alt text counts as text, so the notice appears only when nothing at all was shown.
    if (!m_sawText && m_sawImage) Visible(kImagesOnly);
    m_state = State::Text;
    m_next.Write(m_out);
    m_out.clear();
    m_next.Close();
}

void HtmlText::Take(char c) {
    switch (m_state) {
        case State::Text:
            if (c == '<') {
                m_state = State::Tag;
                m_tag.clear();
                m_quote = 0;
            } else if (c == '&') {
                m_state = State::Entity;
                m_entity.clear();
            } else {
                TextByte(c);
            }
            return;
        case State::Tag:
            // Only a letter, '/', '!' or '?' can start a tag; otherwise the "<" was text, as in "a
            // < b", and the byte is taken again in the Text state.
            if (m_tag.empty() && !(IsAsciiLetter(c) || c == '/' || c == '!' || c == '?')) {
                m_state = State::Text;  // a lone "<" in the text
                Visible("<");
                Take(c);
            } else if (m_quote != 0) {
                if (c == m_quote) m_quote = 0;
                if (m_tag.size() < kMaxTagBytes) m_tag += c;
            } else if (c == '>') {
                m_state = State::Text;
                EndTag();
            } else if (m_tag.size() > 1 && (c == '"' || c == '\'')) {
                m_quote = c;
                if (m_tag.size() < kMaxTagBytes) m_tag += c;
            } else if (m_tag.size() < kMaxTagBytes) {
                m_tag += c;
                // A comment is recognised only when "<!--" begins the tag; from then on its bytes
                // are discarded.
                if (m_tag == "!--") {
                    m_state = State::Comment;
                    m_dashes = 0;
                }
            }
            return;
        case State::Comment:
            // Ends at '>' after two or more dashes: in "<!-- a -->" the count reaches 2 at "--"
            // and the '>' closes it, while a '>' after a single dash does not.
            if (c == '>' && m_dashes >= 2) m_state = State::Text;
            m_dashes = c == '-' ? m_dashes + 1 : 0;
            return;
        case State::Entity:
            // An entity name is ASCII letters and digits, with '#' allowed only first; any other
            // byte, or a name already 12 bytes long, means the '&' was text, and that byte is
            // taken again.
            if (c == ';') {
                m_state = State::Text;
                EndEntity();
            } else if ((IsAsciiAlnum(c) || (c == '#' && m_entity.empty())) &&
                       m_entity.size() < kMaxEntityBytes) {
                m_entity += c;
            } else {
                m_state = State::Text;  // not an entity after all
                Visible("&");
                Visible(m_entity);
                Take(c);
            }
            return;
    }
}

void HtmlText::TextByte(char c) {
    // Outside <pre> a blank only sets m_blankPending, so a run of blanks collapses into at most
    // one, written by Visible before the next text. Inside <pre> each LF is a forced break, a CR
    // is dropped so CR LF gives one break, and other blanks stay as spaces.
    if (!IsBlank(c)) {
        Visible(std::string_view(&c, 1));
    } else if (m_preDepth == 0) {
        m_blankPending = true;
    } else if (c == '\n') {
        Break(true);
    } else if (c != '\r') {
        Visible(" ");
    }
}

void HtmlText::Visible(std::string_view text) {
    // Text inside a hidden element is dropped. Empty text returns before touching any flag, so an
    // empty alt text neither spends a pending blank nor marks the line as having text.
    if (!m_hiddenUntil.empty() || text.empty()) return;
    // A pending blank is written only after text on the same line, so blanks at the start of a
    // line vanish.
    if (m_blankPending && m_lineHasText) m_out += ' ';
    m_blankPending = false;
    m_out.append(text);
    m_lineHasText = true;
    m_sawText = true;
    // Link text is kept, up to its cap, only to compare with the target in EndLink.
    if (m_inLink && m_linkText.size() < kMaxLinkTextBytes) m_linkText.append(text);
}

void HtmlText::EndTag() {
    const bool closing = !m_tag.empty() && m_tag[0] == '/';
    const std::size_t start = closing ? 1 : 0;
    std::size_t end = start;
    while (end < m_tag.size() && IsAsciiAlnum(m_tag[end])) ++end;
    // The name is the run of ASCII letters and digits after an optional '/': "/TD class=x" gives
    // "td", and "!DOCTYPE html" gives an empty name that matches nothing.
    const std::string name = sjis::ToLower(std::string_view(m_tag).substr(start, end - start));
    // While hidden, only the closing tag of the element that started hiding ends it; "</div>"
    // inside <script> is ignored.
    if (!m_hiddenUntil.empty()) {
        if (closing && name == m_hiddenUntil) m_hiddenUntil.clear();
        return;
    }
    const bool selfClosing = !m_tag.empty() && m_tag.back() == '/';
    // A self-closing tag such as "<script src=x />" has no content, so it starts no hiding.
    if (OneOf(name, {"script", "style", "head", "title"})) {
        if (!closing && !selfClosing) m_hiddenUntil = name;
    } else if (name == "br") {
        // <br> always breaks, so "<br><br>" leaves an empty line, while block elements break only
        // a line with text, so nested blocks add no empty lines.
        Break(true);
    } else if (name == "pre") {
        Break(false);
        // Counts nested <pre>; a stray closing tag does not take it below zero.
        m_preDepth = closing ? (m_preDepth > 0 ? m_preDepth - 1 : 0) : m_preDepth + 1;
    } else if (IsBlockElement(name)) {
        Break(false);
    } else if (name == "td" || name == "th") {
        // Cells on one row are parted by a single collapsing blank.
        m_blankPending = true;
    } else if (name == "a") {
        // A new <a> first ends any link left open, so its target is shown before the next link
        // starts.
        EndLink();
        if (!closing) {
            m_linkTarget = Attribute(m_tag, "href");
            m_inLink = true;
        }
    } else if (name == "img" && !closing) {
        m_sawImage = true;
        // An image with no alt text shows nothing but still counts toward the images-only notice.
        Visible(Attribute(m_tag, "alt"));
    }
}

void HtmlText::EndLink() {
    if (!m_inLink) return;
    m_inLink = false;
    // A target the text already shows, or one within the page, adds nothing for the reader.
    const std::string_view text = Trimmed(m_linkText);
    const std::string_view target = Trimmed(m_linkTarget);
    if (!target.empty() && !target.starts_with('#') && target != text &&
        target != "mailto:" + std::string(text)) {
        // The pending blank parts the target from link text on the same line.
        m_blankPending = true;
        Visible("<" + std::string(target) + ">");
    }
    m_linkText.clear();
    m_linkTarget.clear();
}

void HtmlText::EndEntity() {
    // A bare "&;" is shown as written.
    if (m_entity.empty()) {
        Visible("&;");
        return;
    }
    const std::uint32_t code = m_entity[0] == '#' ? NumericEntity(m_entity) : NamedEntity(m_entity);
    // A numeric entity with a bad digit yields 0xFFFFFFFF and so reaches the substitute character
    // below, while "&#0;" falls into the control-character case as a blank.
    if (code == 0 && m_entity[0] != '#') {
        Visible("&" + m_entity + ";");  // unknown: shown as written
    } else if (code == 0xA0 || code == 0x2002 || code == 0x2003 || code == 0x2009) {
        Visible(" ");  // a space that does not collapse
    } else if (code < 0x20 || code == 0x7F) {
        TextByte(' ');
    } else if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        Visible(sjis::kSubstituteSjis);
    } else {
        Visible(sjis::FromUtf8(Utf8(code)));
    }
}

void HtmlText::Break(bool always) {
    // Does nothing while content is hidden. always forces a break even on an empty line; otherwise
    // only a line with text is ended. Clearing m_blankPending drops blanks at the end of a line
    // rather than carrying them onto the next.
    if (!m_hiddenUntil.empty()) return;
    if (m_lineHasText || always) m_out += '\n';
    m_lineHasText = false;
    m_blankPending = false;
}

}  // namespace mime
