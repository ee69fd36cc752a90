// Reading header field values: encoded words, parameters and their RFC 2231 forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mime {

// An unstructured value (Subject, From, a file name) as one line of Shift-JIS: encoded words
// decoded, adjacent ones joined without the blank between them, raw 8-bit text guessed,
// control characters turned into blanks, blanks at either end removed.
std::string DecodeHeaderText(std::string_view value);

// A value of the form `word; name=value; ...`, such as Content-Type or Content-Disposition.
class StructuredField {
public:
    explicit StructuredField(std::string_view value);

    // The first word in lower case without blanks or comments: "text/plain", "attachment".
    const std::string& Word() const { return m_word; }

    // A parameter's value as one line of Shift-JIS, decoded from whichever form the mailer
    // chose (plain, quoted, RFC 2231 sections with a charset, encoded words); empty when the
    // parameter is absent.
    std::string Parameter(std::string_view name) const;

    // A parameter's value exactly as written, quotes (and any RFC 2231 escapes) removed; for
    // the boundary, which is compared byte for byte.
    std::string Verbatim(std::string_view name) const;

private:
    struct Entry {
        std::string name;  // lower case, with any RFC 2231 "*n*" suffix
        std::string value;
    };
    const Entry* Find(std::string_view name) const;
    // Gathers an RFC 2231 value (bytes still in charset); false when there is none.
    bool Extended(std::string_view name, std::string& charset, std::string& bytes) const;

    std::string m_word;
    std::vector<Entry> m_parameters;
};

}  // namespace mime
