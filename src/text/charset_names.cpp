/*
 * Maps any charset label to one entry of a fixed table. Each label is reduced to a key of
 * lowercase letters and digits, and a map built once from every entry's name and labels returns a
 * pointer into the table. The table is a static array, so the pointers stay valid for the whole
 * run.
 */
#include "text/charset_names.h"

#include <initializer_list>
#include <string>
#include <unordered_map>

namespace text {
namespace {

// One charset with every label that leads to it; the name is matched as well, so it need not be
// repeated among the labels.
struct Entry {
    Charset charset;
    std::initializer_list<std::string_view> labels;  // besides the name itself
};

// The labels are those of the IANA registry and what mailers write. A label of a charset
// that Windows lacks leads to the nearest one that both builds read (Big5-HKSCS to Big5).
const Entry kEntries[] = {
    {{"US-ASCII", 0},
     {"ascii", "us", "ansi_x3.4-1968", "ansi_x3.4-1986", "iso646-us", "iso-ir-6",
      "iso_646.irv:1991", "cp367", "ibm367", "csascii", "646"}},
    {{"UTF-8", 0},
     {"utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8", "csutf8"}},
    {{"UTF-16LE", 0}, {}},
    {{"CP932", 0},
     {"shift_jis", "sjis", "x-sjis", "ms_kanji", "csshiftjis", "windows-31j", "cswindows31j",
      "ms932", "x-ms-cp932", "sjis-win", "sjis-open", "windows-932", "ibm-943"}},
    {{"SHIFT_JISX0213", 0}, {"shift_jis-2004", "sjis-2004"}},
    {{"EUC-JP-MS", 0},
     {"euc-jp", "x-euc-jp", "eucjp-win", "eucjp-open", "ujis", "cseucpkdfmtjapanese",
      "extended_unix_code_packed_format_for_japanese"}},
    {{"EUC-JISX0213", 0}, {"euc-jis-2004"}},
    {{"ISO-2022-JP", 0},
     {"csiso2022jp", "jis", "cp50220", "cp50221", "cp50222", "iso-2022-jp-1", "iso-2022-jp-ms"}},
    {{"ISO-2022-JP-2", 0}, {"csiso2022jp2"}},
    {{"ISO-2022-JP-3", 0}, {"iso-2022-jp-2004"}},
    {{"GB18030", 54936}, {}},
    {{"GBK", 936},
     {"cp936", "ms936", "windows-936", "x-gbk", "gb2312", "csgb2312", "euc-cn", "x-euc-cn",
      "gb_2312-80", "gb_2312", "chinese", "iso-ir-58", "csiso58gb231280"}},
    {{"CP950", 950}, {"big5", "csbig5", "cn-big5", "x-x-big5", "big5-hkscs", "windows-950"}},
    {{"CP949", 949},
     {"euc-kr", "cseuckr", "ks_c_5601-1987", "ks_c_5601-1989", "ks_c_5601", "ksc_5601", "korean",
      "iso-ir-149", "csksc56011987", "uhc", "windows-949"}},
    {{"KOI8-R", 20866}, {"cskoi8r", "koi8"}},
    {{"KOI8-U", 21866}, {"koi8-ru"}},
    {{"ISO-8859-1", 28591},
     {"iso_8859-1:1987", "iso-ir-100", "latin1", "l1", "ibm819", "cp819", "csisolatin1"}},
    {{"ISO-8859-2", 28592}, {"iso_8859-2:1987", "iso-ir-101", "latin2", "l2", "csisolatin2"}},
    {{"ISO-8859-3", 28593}, {"iso_8859-3:1988", "iso-ir-109", "latin3", "l3", "csisolatin3"}},
    {{"ISO-8859-4", 28594}, {"iso_8859-4:1988", "iso-ir-110", "latin4", "l4", "csisolatin4"}},
    {{"ISO-8859-5", 28595}, {"iso_8859-5:1988", "iso-ir-144", "cyrillic", "csisolatincyrillic"}},
    {{"ISO-8859-6", 28596},
     {"iso_8859-6:1987", "iso-ir-127", "arabic", "ecma-114", "asmo-708", "csisolatinarabic"}},
    {{"ISO-8859-7", 28597},
     {"iso_8859-7:1987", "iso-ir-126", "greek", "greek8", "elot_928", "ecma-118",
      "csisolatingreek"}},
    {{"ISO-8859-8", 28598}, {"iso_8859-8:1988", "iso-ir-138", "hebrew", "csisolatinhebrew"}},
    {{"ISO-8859-9", 28599}, {"iso_8859-9:1989", "iso-ir-148", "latin5", "l5", "csisolatin5"}},
    {{"ISO-8859-13", 28603}, {}},
    {{"ISO-8859-15", 28605}, {"latin9", "csisolatin9"}},
    {{"CP874", 874}, {"tis-620", "windows-874", "iso-8859-11", "dos-874"}},
    {{"IBM866", 866}, {"cp866", "866", "csibm866"}},
    {{"IBM850", 850}, {"cp850", "850", "cspc850multilingual"}},
    {{"IBM437", 437}, {"cp437", "437", "cspc8codepage437"}},
    {{"CP1250", 1250}, {"windows-1250", "x-cp1250"}},
    {{"CP1251", 1251}, {"windows-1251", "x-cp1251"}},
    {{"CP1252", 1252}, {"windows-1252", "x-cp1252"}},
    {{"CP1253", 1253}, {"windows-1253", "x-cp1253"}},
    {{"CP1254", 1254}, {"windows-1254", "x-cp1254"}},
    {{"CP1255", 1255}, {"windows-1255", "x-cp1255"}},
    {{"CP1256", 1256}, {"windows-1256", "x-cp1256"}},
    {{"CP1257", 1257}, {"windows-1257", "x-cp1257"}},
    {{"CP1258", 1258}, {"windows-1258", "x-cp1258"}},
};

// The form labels are matched in: ASCII letters lowercased, digits kept, and every other byte
// (hyphens, underscores, dots, colons, non-ASCII bytes) dropped, so "ISO_8859-1:1987" becomes
// "iso885911987".
std::string Key(std::string_view label) {
    std::string key;
    for (char c : label) {
        if (c >= 'A' && c <= 'Z') {
            // Lowercases by offset, without consulting the locale as std::tolower would.
            key += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            key += c;
        }
    }
    // A label with no letter or digit gives the empty key, which no entry has, so it finds
    // nothing.
    return key;
}

}  // namespace

const Charset* FindCharset(std::string_view label) {
    // Built on the first call only; a function-local static is initialized once even when several
    // threads call at the same time.
    static const auto byKey = [] {
        std::unordered_map<std::string, const Charset*> map;
        for (const Entry& entry : kEntries) {
            // emplace keeps the first entry for a key, so if two entries shared a label after
            // reduction, the earlier one in kEntries would win.
            map.emplace(Key(entry.charset.name), &entry.charset);
            for (std::string_view l : entry.labels) map.emplace(Key(l), &entry.charset);
        }
        return map;
    }();
    // An unknown label, a mistyped one included, gives null rather than a default charset, and the
    // caller decides what to do.
    const auto found = byKey.find(Key(label));
    return found == byKey.end() ? nullptr : found->second;
}

}  // namespace text
