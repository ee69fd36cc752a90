// Small Japanese mails as a phone or mail program sends them (ISO-2022-JP, subject as an
// encoded word), and the lines the receive log should get for them.
#pragma once

#include <iconv.h>

#include <string>
#include <vector>

#include "text/sjis.h"

namespace japanese_mail {

// Shift-JIS text in ISO-2022-JP, ending in ASCII.
inline std::string ToJis(const std::string& sjisText) {
    iconv_t cd = iconv_open("ISO-2022-JP", "CP932");
    std::string in = sjisText;
    std::string out(in.size() * 4 + 16, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

inline std::string Base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// The texts are written as UTF-8 and used as Shift-JIS, so that this header serves sources
// built with either literal charset.
inline std::string Sjis(const char8_t* utf8) {
    return sjis::FromUtf8(reinterpret_cast<const char*>(utf8));
}

inline std::string Subject(int n) {
    return Sjis(u8"お知らせ") + std::to_string(n);
}
inline std::string Body(int n) {
    return Sjis(u8"こんにちは、") + std::to_string(n) + Sjis(u8"通目のテストです。");
}

// Raw message n, CR LF line ends.
inline std::string Message(int n) {
    return "From: taro@example.jp\r\n"
           "To: alice@localhost\r\n"
           "Subject: =?ISO-2022-JP?B?" +
           Base64(ToJis(Subject(n))) +
           "?=\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
           "Content-Transfer-Encoding: 7bit\r\n"
           "\r\n" +
           ToJis(Body(n)) + "\r\n";
}

// The lines the decoder gives for Message(n).
inline std::vector<std::string> Lines(int n) {
    return {"From: taro@example.jp", "To: alice@localhost", "Subject: " + Subject(n), "", Body(n)};
}

// The receive log's record for Message(n).
inline std::string LogRecord(int n) {
    const std::string separator = std::string(47, '=') + "\r\n";
    std::string record = separator;
    for (const std::string& line : Lines(n)) record += line + "\r\n";
    return record + separator;
}

}  // namespace japanese_mail
