#include "mime/mime_header.h"

#include "mime/charset.h"
#include "mime/mime_codec.h"
#include "text/hex_digit.h"
#include "text/sjis.h"

namespace mime {
namespace {

constexpr std::size_t npos = std::string_view::npos;
// More parameters than any real field carries; bounds the work on a hostile header.
constexpr std::size_t kMaxParameters = 64;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool AllBlank(std::string_view s) {
    for (char c : s) {
        if (!IsBlank(c)) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Control characters become blanks so the text stays one line; blanks at the ends go.
// Bytes below 0x20 and 0x7F are never part of a double-byte character.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return std::string(Trim(text));
}

// Text outside encoded words: ASCII as it stands, anything else guessed.
std::string RawText(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\x1B') return ToSjis("", text);
    }
    return std::string(text);
}

struct EncodedWord {
    std::string charset;  // lower case, language suffix removed
    std::string bytes;    // the decoded octets, still in charset
    std::size_t end;      // just after the word
};

// Undoes the hex escapes of header texts: =XX in Q-encoded words (where '_' stands for a
// space) and %XX in RFC 2231 values. A malformed escape stays as it is.
std::string HexUnescaped(std::string_view text, char escape, bool underscoreIsSpace) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (underscoreIsSpace && text[i] == '_') {
            out += ' ';
        } else if (text[i] == escape && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Reads =?charset?B|Q?text?= at start. A word folded inside itself (blanks in its text, then
// its ?=) is read as one word without the blanks. A word whose closing ?= is missing is read
// up to the next blank, so that a cut-off word still decodes as far as it goes.
bool ParseEncodedWord(std::string_view value, std::size_t start, EncodedWord& word) {
    const std::size_t charsetEnd = value.find('?', start + 2);
    if (charsetEnd == npos || charsetEnd == start + 2 || charsetEnd + 2 >= value.size() ||
        value[charsetEnd + 2] != '?') {
        return false;
    }
    std::string_view charset = value.substr(start + 2, charsetEnd - start - 2);
    for (char c : charset) {
        if (IsBlank(c)) return false;
    }
    charset = charset.substr(0, charset.find('*'));  // RFC 2231 language
    const char encoding = value[charsetEnd + 1];
    if (encoding != 'B' && encoding != 'b' && encoding != 'Q' && encoding != 'q') return false;
    const std::size_t textStart = charsetEnd + 3;
    std::size_t textEnd = textStart;
    while (textEnd < value.size() && !IsBlank(value[textEnd]) &&
           value.compare(textEnd, 2, "?=") != 0) {
        ++textEnd;
    }
    std::string text(value.substr(textStart, textEnd - textStart));
    if (textEnd < value.size() && IsBlank(value[textEnd])) {
        // Encoded text holds no '?', so the next one tells whether the word goes on.
        const std::size_t question = value.find('?', textEnd);
        if (question != npos && value.compare(question, 2, "?=") == 0) {
            for (char c : value.substr(textEnd, question - textEnd)) {
                if (!IsBlank(c)) text += c;
            }
            textEnd = question;
        }
    }
    word.charset = sjis::ToLower(charset);
    word.bytes.clear();
    if (encoding == 'B' || encoding == 'b') {
        Base64Decoder base64;
        base64.Decode(text, word.bytes);
        base64.Finish(word.bytes);
    } else {
        word.bytes = HexUnescaped(text, '=', true);
    }
    word.end = value.compare(textEnd, 2, "?=") == 0 ? textEnd + 2 : textEnd;
    return true;
}

}  // namespace

std::string DecodeHeaderText(std::string_view value) {
    std::string out;
    // Adjacent words in one charset are joined before conversion: mailers split a
    // multibyte character across two words.
    std::string wordsCharset, wordsBytes;
    bool haveWords = false;
    auto flushWords = [&] {
        if (haveWords) out += ToSjis(wordsCharset, wordsBytes);
        wordsBytes.clear();
        haveWords = false;
    };
    EncodedWord word;
    std::size_t pos = 0;
    while (pos < value.size()) {
        std::size_t start = value.find("=?", pos);
        while (start != npos && !ParseEncodedWord(value, start, word)) {
            start = value.find("=?", start + 2);
        }
        const std::string_view between = value.substr(pos, start == npos ? npos : start - pos);
        if (!(haveWords && start != npos && AllBlank(between))) {
            flushWords();
            out += RawText(between);
        }
        if (start == npos) break;
        if (haveWords && word.charset != wordsCharset) flushWords();
        wordsCharset = word.charset;
        wordsBytes += word.bytes;
        haveWords = true;
        pos = word.end;
    }
    flushWords();
    return OneLine(std::move(out));
}

StructuredField::StructuredField(std::string_view value) {
    std::size_t pos = value.find(';');
    for (char c : value.substr(0, pos)) {
        if (c == '(') break;  // a comment
        if (!IsBlank(c)) m_word += c;
    }
    m_word = sjis::ToLower(m_word);
    while (pos != npos && m_parameters.size() < kMaxParameters) {
        ++pos;
        const std::size_t equals = value.find('=', pos);
        const std::size_t semicolon = value.find(';', pos);
        if (equals == npos || (semicolon != npos && semicolon < equals)) {
            pos = semicolon;  // a parameter without a value
            continue;
        }
        Entry parameter{sjis::ToLower(Trim(value.substr(pos, equals - pos))), {}};
        std::size_t i = equals + 1;
        while (i < value.size() && IsBlank(value[i])) ++i;
        if (i < value.size() && value[i] == '"') {
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                parameter.value += value[i];
            }
            pos = value.find(';', i);
        } else {
            // A token; mailers also write unquoted names with blanks, so it runs to the
            // next semicolon, less any comment.
            pos = value.find(';', i);
            std::string_view token = value.substr(i, pos == npos ? npos : pos - i);
            parameter.value = Trim(token.substr(0, token.find('(')));
        }
        m_parameters.push_back(std::move(parameter));
    }
}

const StructuredField::Entry* StructuredField::Find(std::string_view name) const {
    for (const Entry& p : m_parameters) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

bool StructuredField::Extended(std::string_view name, std::string& charset,
                               std::string& bytes) const {
    // RFC 2231: name*=charset'language'%XX..., or sections name*0*=..., name*1=... in order.
    bool extended = false;
    const std::string base(name);
    auto appendExtended = [&](std::string_view value, bool first) {
        if (first) {
            const std::size_t quote = value.find('\'');
            const std::size_t language = quote == npos ? npos : value.find('\'', quote + 1);
            if (language != npos) {
                charset = value.substr(0, quote);
                value.remove_prefix(language + 1);
            }
        }
        bytes += HexUnescaped(value, '%', false);
    };
    if (const Entry* p = Find(base + "*")) {
        appendExtended(p->value, true);
        return true;
    }
    for (std::size_t i = 0; i < kMaxParameters; ++i) {
        const std::string section = base + "*" + std::to_string(i);
        if (const Entry* p = Find(section + "*")) {
            appendExtended(p->value, i == 0);
        } else if (const Entry* q = Find(section)) {
            bytes += q->value;
        } else {
            break;
        }
        extended = true;
    }
    return extended;
}

std::string StructuredField::Verbatim(std::string_view name) const {
    std::string charset, bytes;
    if (Extended(name, charset, bytes)) return bytes;
    const Entry* p = Find(name);
    return p == nullptr ? std::string() : p->value;
}

std::string StructuredField::Parameter(std::string_view name) const {
    std::string charset, bytes;
    if (Extended(name, charset, bytes)) return OneLine(ToSjis(charset, bytes));
    const Entry* p = Find(name);
    return p == nullptr ? std::string() : DecodeHeaderText(p->value);
}

}  // namespace mime
