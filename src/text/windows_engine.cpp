// The Windows engine: the program's own tables for the charsets it names itself, the
// system's code pages for any other charset a mail may come in.
#include <windows.h>

#include <cctype>
#include <string>

#include "text/engine.h"

namespace text {
namespace {

// Charset labels as mails carry them (letters and digits only, lower case) and the code
// page of each.
struct CodePageName {
    const char* name;
    UINT page;
};
constexpr CodePageName kCodePages[] = {
    {"cp949", 949},        {"euckr", 949},        {"uhc", 949},          {"ksc5601", 949},
    {"ksc56011987", 949},  {"gb2312", 936},       {"gbk", 936},          {"cp936", 936},
    {"euccn", 936},        {"xgbk", 936},         {"big5", 950},         {"cp950", 950},
    {"big5hkscs", 950},    {"koi8r", 20866},      {"koi8u", 21866},      {"tis620", 874},
    {"cp874", 874},        {"windows874", 874},   {"iso885911", 874},    {"ibm866", 866},
    {"cp866", 866},        {"ibm850", 850},       {"cp850", 850},        {"ibm437", 437},
    {"cp437", 437},        {"iso88591", 28591},   {"iso88592", 28592},   {"iso88593", 28593},
    {"iso88594", 28594},   {"iso88595", 28595},   {"iso88596", 28596},   {"iso88597", 28597},
    {"iso88598", 28598},   {"iso88599", 28599},   {"iso885913", 28603},  {"iso885915", 28605},
    {"latin1", 28591},     {"latin2", 28592},     {"latin9", 28605},     {"cp1250", 1250},
    {"cp1251", 1251},      {"cp1252", 1252},      {"cp1253", 1253},      {"cp1254", 1254},
    {"cp1255", 1255},      {"cp1256", 1256},      {"cp1257", 1257},      {"cp1258", 1258},
    {"windows1250", 1250}, {"windows1251", 1251}, {"windows1252", 1252}, {"windows1253", 1253},
    {"windows1254", 1254}, {"windows1255", 1255}, {"windows1256", 1256}, {"windows1257", 1257},
    {"windows1258", 1258},
};

UINT CodePage(const char* charset) {
    std::string key;
    for (const char* c = charset; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        }
    }
    for (const CodePageName& known : kCodePages) {
        if (key == known.name) return known.page;
    }
    return 0;
}

// A code page read character by character into UTF-16, which the table engine takes on to
// the target. MB_ERR_INVALID_CHARS makes an undefined byte sequence an error instead of a
// best guess.
class CodePageEngine final : public Engine {
public:
    CodePageEngine(UINT page, std::unique_ptr<Engine> fromUtf16)
        : m_page(page), m_fromUtf16(std::move(fromUtf16)) {}

    Stop Convert(std::string_view& in, std::string& out) override {
        while (!in.empty()) {
            const std::size_t length = IsDBCSLeadByteEx(m_page, static_cast<BYTE>(in[0])) ? 2 : 1;
            if (in.size() < length) return Stop::Cut;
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
    std::unique_ptr<Engine> m_fromUtf16;
};

}  // namespace

std::unique_ptr<Engine> OpenEngine(const char* to, const char* from) {
    if (std::unique_ptr<Engine> tables = OpenTableEngine(to, from)) return tables;
    // Mails are only read in other charsets: the program writes its own.
    const UINT page = CodePage(from);
    if (page == 0 || !IsValidCodePage(page)) return nullptr;
    std::unique_ptr<Engine> fromUtf16 = OpenTableEngine(to, "UTF-16LE");
    if (fromUtf16 == nullptr) return nullptr;
    return std::make_unique<CodePageEngine>(page, std::move(fromUtf16));
}

}  // namespace text
