// Japanese charsets decoded here rather than through iconv: both map straight onto code page
// 932 codes, which keeps the extensions Japanese mailers use (the NEC and IBM characters such
// as ① and 髙) and is much faster than a round trip through Unicode.
#pragma once

#include <memory>
#include <string_view>

#include "mime/charset.h"

namespace mime {

// ISO-2022-JP as mailers write it: JIS X 0208 with the code page 932 extensions, half-width
// katakana by ESC ( I, by SO/SI or as 8-bit bytes, JIS X 0213 plane 1 where it agrees with
// code page 932. Other two-byte sets give one 〓 per character.
std::unique_ptr<ByteSink> MakeIso2022JpDecoder(ByteSink& next);

// EUC-JP with code page 932's extensions: an undefined code, or one of the user-defined rows,
// is one 〓 for all its bytes. In its JIS X 0213 form (jisX0213) rows 85 and up and the
// second plane hold characters code page 932 lacks: each is one 〓.
std::unique_ptr<ByteSink> MakeEucJpDecoder(ByteSink& next, bool jisX0213);

// Whether text is EUC-JP of defined characters only. A character cut off at the end counts
// only when text was cut from a longer one (`complete` false).
bool IsEucJpText(std::string_view text, bool complete);

// Shift_JIS and CP932: passed through after checking every character. In its JIS X 0213
// form (jisX0213) the codes from lead byte 0xEB hold characters code page 932 lacks (or has
// elsewhere): each is one 〓.
std::unique_ptr<ByteSink> MakeShiftJisDecoder(ByteSink& next, bool jisX0213);

}  // namespace mime
