// The Windows engine: the program's own tables for the charsets it names itself, the
// system's code pages for any other charset a mail may come in.
#include <windows.h>

#include <string>

#include "text/charset_names.h"
#include "text/engine.h"

namespace text {
namespace {

constexpr UINT kGb18030 = 54936, kGbk = 936;

// The bytes of the character at the front of in: GB18030 has four-byte characters, marked by
// a digit as the second byte; 0 when in ends inside the character.
std::size_t CharLength(UINT page, bool gb18030, std::string_view in) {
    const BYTE lead = static_cast<BYTE>(in[0]);
    std::size_t length = 1;
    if (gb18030 && lead >= 0x81 && lead <= 0xFE) {
        length = in.size() >= 2 && in[1] >= '0' && in[1] <= '9' ? 4 : 2;
    } else if (IsDBCSLeadByteEx(page, lead)) {
        length = 2;
    }
    return in.size() < length ? 0 : length;
}

// A code page read character by character into UTF-16, which the table engine takes on to
// the target. MB_ERR_INVALID_CHARS makes an undefined byte sequence an error instead of a
// best guess.
class CodePageEngine final : public Engine {
public:
    CodePageEngine(UINT page, bool gb18030, std::unique_ptr<Engine> fromUtf16)
        : m_page(page), m_gb18030(gb18030), m_fromUtf16(std::move(fromUtf16)) {}

    Stop Convert(std::string_view& in, std::string& out) override {
        while (!in.empty()) {
            const std::size_t length = CharLength(m_page, m_gb18030, in);
            if (length == 0) return Stop::Cut;
            wchar_t wide[2];
            const int units = MultiByteToWideChar(m_page, MB_ERR_INVALID_CHARS, in.data(),
                                                  static_cast<int>(length), wide, 2);
            if (units <= 0) return Stop::Bad;
            std::string_view utf16(reinterpret_cast<const char*>(wide),
                                   static_cast<std::size_t>(units) * sizeof(wchar_t));
            const std::size_t mark = out.size();
            if (m_fromUtf16->Convert(utf16, out) != Stop::End) {
                out.resize(mark);
                m_fromUtf16->Reset();
                return Stop::Bad;
            }
            in.remove_prefix(length);
        }
        return Stop::End;
    }

    void Finish(std::string& out) override { m_fromUtf16->Finish(out); }
    void Reset() override { m_fromUtf16->Reset(); }

private:
    UINT m_page;
    bool m_gb18030;
    std::unique_ptr<Engine> m_fromUtf16;
};

}  // namespace

std::unique_ptr<Engine> OpenEngine(const char* to, const char* from) {
    if (std::unique_ptr<Engine> tables = OpenTableEngine(to, from)) return tables;
    // Mails are only read in other charsets: the program writes its own.
    const Charset* charset = FindCharset(from);
    UINT page = charset == nullptr ? 0 : charset->codePage;
    const bool gb18030 = page == kGb18030;
    // Wine has no GB18030 code page: its two-byte part is GBK, its four-byte characters are
    // then unknown.
    if (gb18030 && !IsValidCodePage(page)) page = kGbk;
    if (page == 0 || !IsValidCodePage(page)) return nullptr;
    std::unique_ptr<Engine> fromUtf16 = OpenTableEngine(to, "UTF-16LE");
    if (fromUtf16 == nullptr) return nullptr;
    return std::make_unique<CodePageEngine>(page, gb18030, std::move(fromUtf16));
}

}  // namespace text
