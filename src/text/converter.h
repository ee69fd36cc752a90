// The program's one charset converter: converts text between two charsets, either strictly
// (the first character the target cannot hold fails the whole text) or substituting (every
// such character, and every invalid byte sequence, becomes 〓), in one go or piece by piece.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace text {

class Engine;

class Converter {
public:
    // Charsets by any label of the charset list (charset_names.h): "CP932", "UTF-8",
    // "ISO-2022-JP", "iso-8859-1", ... Opened converters are kept per thread and handed out
    // again, as opening one costs more than converting a short text.
    Converter(const char* to, const char* from);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // False when one of the two charsets is unknown; every call then fails.
    bool Ok() const;

    // The whole text, back in the initial shift state at the end. False (and out partial)
    // at the first character that has no form in the target or is not valid in the source.
    bool Strict(std::string_view in, std::string& out);

    // The whole text; each character that cannot be converted becomes the substitute.
    // False when at least one was substituted.
    bool Substituting(std::string_view in, std::string& out);

    // Streaming, substituting: appends the conversion of one piece to out. A character cut
    // off at the end of the piece waits for the next one. False when a substitute was written.
    bool Write(std::string_view in, std::string& out);
    // Ends the stream: a character left cut off becomes the substitute, and a shift state is
    // closed. Afterwards the converter starts a new stream.
    bool Finish(std::string& out);

private:
    enum class Unit { Byte, Sjis, Utf8, Utf16, Gb18030 };
    // Converts in; stops at the first bad character when strict, else substitutes.
    bool Run(std::string_view in, std::string& out, bool strict);
    void Reset();
    // The bytes of the one bad character at the front of s: a whole Shift-JIS, UTF-8,
    // UTF-16 or GB18030 character as far as it goes, else one byte.
    std::size_t BadCharLength(std::string_view s) const;

    std::string m_key;
    std::unique_ptr<Engine> m_engine;
    std::string_view m_substitute;
    Unit m_unit;
    std::string m_carry;
};

}  // namespace text
