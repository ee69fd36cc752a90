// Conversion of mail text from its declared charset into Shift-JIS (code page 932), piece by
// piece, so that a message of any size streams through without being held.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace mime {

// One stage of a decoding chain: takes a byte stream in pieces of any size. Close ends the
// stream (flushing what a stage held back) and closes the stages after it.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::string_view bytes) = 0;
    virtual void Close() = 0;
};

// A sink that converts text in the charset a MIME label names (any label of the charset list,
// text/charset_names.h; empty when the message names none) to Shift-JIS and writes it to
// `next`. Every character Shift-JIS cannot hold, and every invalid byte sequence, becomes the
// substitute 〓. An unknown, missing or US-ASCII label is a guess from the bytes themselves;
// so is ISO-2022-JP, whose escape bytes show it, as mislabelled 8-bit text shows another
// charset.
std::unique_ptr<ByteSink> MakeCharsetDecoder(std::string_view label, ByteSink& next);

// The same for a whole short text such as a header word.
std::string ToSjis(std::string_view charset, std::string_view bytes);

}  // namespace mime
