// Decode throughput and memory of BMIME on generated messages: 1000 small Japanese mails, one
// 20 MB ISO-2022-JP mail, one 20 MB base64 UTF-8 mail and one 20 MB attachment. Prints MB/s
// and peak RSS.
#include <iconv.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mail/mail.h"
#include "mail/mail_array.h"
#include "text/sjis.h"

namespace {

// Target size of each large message. Each generator scales its input so that the encoded result
// comes out near this size. For example, the attachment starts as 15 MiB of raw bytes, and base64
// makes that 20 MiB plus a CRLF after every 76 characters.
constexpr std::size_t kLargeBytes = 20 * 1024 * 1024;
// Each case is decoded this many times and the fastest round is reported, while peak RSS covers
// every round.
constexpr int kRounds = 3;

// Shift-JIS literals; the generator turns them into each message's charset.
const char* const kSentences[] = {
    "明日の打ち合わせは十時からです。資料は前日までにお送りします。",
    "ﾐﾙﾈﾛからのお知らせ：①②③の順に確認してください。",
    "Meeting notes: 売上は前年比で１２％増えました。",
    "よろしくお願いいたします。高橋",
};

// Converts in a single iconv call from CP932 to the named charset. The return value of iconv is
// not checked, so the result is whatever was written before the call stopped.
std::string Convert(const char* to, const std::string& sjisText) {
    iconv_t cd = iconv_open(to, "CP932");
    // Each CP932 byte becomes at most 3 UTF-8 bytes, so 4 bytes per input byte plus 16 leaves
    // spare room.
    std::string out(sjisText.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(sjisText.data());
    char* dst = out.data();
    std::size_t srcLeft = sjisText.size(), dstLeft = out.size();
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // Cuts the buffer down to the bytes iconv actually wrote; dstLeft is the space it left unused.
    out.resize(out.size() - dstLeft);
    return out;
}

// ISO-2022-JP as Japanese mailers write it (half-width katakana and NEC characters
// included), which iconv's encoder refuses.
std::string ToIso2022Jp(const std::string& sjisText) {
    std::string out;
    // Starts in ASCII so that leading ASCII text needs no escape sequence, and designate emits an
    // escape only when the set actually changes.
    char set = 'B';  // B: ASCII, I: katakana, J: JIS X 0208
    auto designate = [&](char wanted) {
        if (set == wanted) return;
        out += wanted == 'J' ? "\x1B$B" : wanted == 'I' ? "\x1B(I" : "\x1B(B";
        set = wanted;
    };
    for (std::size_t i = 0; i < sjisText.size(); ++i) {
        const unsigned c = static_cast<unsigned char>(sjisText[i]);
        if (c < 0x80) {
            // Switches back to ASCII before each CR, so every line ends in ASCII and the next line
            // starts from a known state.
            if (c == '\r') designate('B');
            out += static_cast<char>(c);
        } else if (c >= 0xA1 && c <= 0xDF) {
            designate('I');
            out += static_cast<char>(c - 0x80);
        } else {
            designate('J');
            // Consumes the trail byte of the two-byte character.
            const unsigned t = static_cast<unsigned char>(sjisText[++i]);
            // Worked example: lead 0x88 with trail 0x9F gives j1 = (0x88-0x70)*2 = 0x30 and j2 =
            // 0x9F-0x7E = 0x21. With trail 0x40 instead, the else branch gives j1 = 0x2F and j2 =
            // 0x40-0x1F = 0x21.
            unsigned j1 = (c - (c <= 0x9F ? 0x70 : 0xB0)) * 2, j2;
            if (t >= 0x9F) {
                j2 = t - 0x7E;
            } else {
                j1 -= 1;
                // Trail bytes from 0x80 upward subtract one more, because Shift-JIS skips 0x7F. So
                // 0x7E maps to 0x5F and 0x80 maps to 0x60.
                j2 = t - (t >= 0x80 ? 0x20 : 0x1F);
            }
            out += static_cast<char>(j1);
            out += static_cast<char>(j2);
        }
    }
    // Returns to ASCII at the end of the text, so the body never finishes in a double-byte set.
    designate('B');
    return out;
}

std::string Base64(const std::string& data) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const unsigned b0 = static_cast<unsigned char>(data[i]);
        const unsigned b1 = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0;
        const unsigned b2 = i + 2 < data.size() ? static_cast<unsigned char>(data[i + 2]) : 0;
        out += alphabet[b0 >> 2];
        out += alphabet[(b0 & 3) << 4 | b1 >> 4];
        out += i + 1 < data.size() ? alphabet[(b1 & 15) << 2 | b2 >> 6] : '=';
        out += i + 2 < data.size() ? alphabet[b2 & 63] : '=';
        // Breaks the line after 19 groups, which is 76 characters.
        if ((column += 4) == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    return out + "\r\n";
}

// Builds a fixed header block in which only the subject, Content-Type and
// Content-Transfer-Encoding vary; the trailing empty line separates it from the body.
std::string Header(const std::string& subject, const std::string& type,
                   const std::string& encoding) {
    return "Return-Path: <taro@example.jp>\r\nReceived: from mail.example.jp by pop.example.jp\r\n"
           "Date: Fri, 11 Dec 2026 10:00:00 +0900\r\n"
           "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <taro@example.jp>\r\n"
           "To: hanako@example.jp\r\nSubject: " +
           subject +
           "\r\nMessage-ID: <1@example.jp>\r\nMIME-Version: 1.0\r\nContent-Type: " + type +
           "\r\nContent-Transfer-Encoding: " + encoding + "\r\n\r\n";
}

// Lines of Japanese text, about `bytes` long in Shift-JIS.
std::string Text(std::size_t bytes) {
    std::string sjisText;
    // Repeats the four sentences in turn until the size is reached, so the text can run past bytes
    // by up to one sentence and its CRLF.
    for (std::size_t i = 0; sjisText.size() < bytes; ++i) {
        sjisText += kSentences[i % 4];
        sjisText += "\r\n";
    }
    return sjisText;
}

void WriteFile(const std::string& path, const std::string& content) {
    // Binary mode writes the CRLF line endings unchanged.
    std::ofstream(path, std::ios::binary) << content;
}

// Peak resident memory of this process in MB.
double PeakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // VmHWM is given in kB; stod skips the spaces after the colon and stops at " kB". For
        // example, 51200 kB becomes 50 MB.
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

// <chrono> cannot be built with a Shift-JIS execution charset (its unit names hold µ).
double Seconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Runs in a process of its own, so the peak memory is the decoder's alone.
int Measure(const char* name, const std::vector<std::string>& files) {
    // Throughput is computed from the input file sizes. For example, 20.9 MB decoded in a best
    // time of 0.5 s is reported as 41.8 MB/s.
    std::size_t bytes = 0;
    for (const std::string& f : files) bytes += std::filesystem::file_size(f);
    double best = 1e9;
    int lines = 0;
    for (int round = 0; round < kRounds; ++round) {
        MailArray array{};
        char error[MailErrorBytes] = "";
        const double start = Seconds();
        for (const std::string& f : files) {
            // Attachments are saved beside the messages, and go with them.
            const std::string folder = std::filesystem::path(f).parent_path().string();
            // lines keeps only the return value for the last file of the last round, and it is
            // printed as the slot count.
            lines = BMIME("get", f.c_str(), folder.c_str(), &array, error);
            // The slots are released after every file, before the next decode.
            mail::ReleaseSlots(&array);
        }
        best = std::min(best, Seconds() - start);
    }
    std::printf("%-30s %6.1f MB in %6.3f s  %6.1f MB/s  peak RSS %5.1f MB  (%d slots)\n", name,
                bytes / 1e6, best, bytes / 1e6 / best, PeakRssMb(), lines);
    return 0;
}

// Runs this same executable again with --measure, so that each case starts in a fresh process
// whose VmHWM reflects only its own decoding.
int RunMeasure(const std::string& name, const std::vector<std::string>& files) {
    std::string command =
        std::filesystem::read_symlink("/proc/self/exe").string() + " --measure '" + name + "'";
    for (const std::string& f : files) command += " " + f;
    // Flushes first so the parent's buffered output appears before the child's.
    std::fflush(stdout);
    return std::system(command.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // This is the child mode: argv[2] is the label and every later argument is a message file.
    if (argc > 2 && std::string(argv[1]) == "--measure") {
        return Measure(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    }
    // mkdtemp replaces the XXXXXX in pattern in place.
    char pattern[] = "/tmp/mime_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;

    std::vector<std::string> small;
    const std::string subject = "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=";
    for (int i = 0; i < 1000; ++i) {
        const std::string path = dir + "/small" + std::to_string(i) + ".eml";
        // The Shift-JIS text size cycles from 200 to 1550 bytes in steps of 150. Every fourth
        // message (i % 4 == 3) is base64 UTF-8, which makes 250 such messages; the other 750 are
        // 7-bit ISO-2022-JP.
        const std::size_t size = 200 + (i % 10) * 150;
        if (i % 4 == 3) {
            WriteFile(path, Header(subject, "text/plain; charset=UTF-8", "base64") +
                                Base64(Convert("UTF-8", Text(size))));
        } else {
            WriteFile(path, Header(subject, "text/plain; charset=ISO-2022-JP", "7bit") +
                                ToIso2022Jp(Text(size)));
        }
        small.push_back(path);
    }
    const std::string iso = dir + "/large_iso2022jp.eml";
    // Only 84% of the target goes in as Shift-JIS text, because the escape sequences added at
    // every change of character set make the encoded message larger.
    WriteFile(iso, Header(subject, "text/plain; charset=ISO-2022-JP", "7bit") +
                       ToIso2022Jp(Text(kLargeBytes * 84 / 100)));
    const std::string utf8 = dir + "/large_utf8_base64.eml";
    // Half the target goes in as Shift-JIS, because conversion to UTF-8 and then base64 roughly
    // doubles it.
    WriteFile(utf8, Header(subject, "text/plain; charset=UTF-8", "base64") +
                        Base64(Convert("UTF-8", Text(kLargeBytes / 2))));

    RunMeasure("1000 small Japanese messages", small);
    RunMeasure("20 MB ISO-2022-JP message", {iso});
    RunMeasure("20 MB base64 UTF-8 message", {utf8});
    // Saved as it streams, never held: the memory stays that of a small message.
    const std::string attachment = dir + "/large_attachment.eml";
    WriteFile(attachment, Header(subject, "application/octet-stream; name=a.bin", "base64") +
                              Base64(std::string(kLargeBytes * 3 / 4, '\x5A')));
    RunMeasure("20 MB base64 attachment", {attachment});
    // Removes the generated messages together with any attachments that were saved beside them.
    std::filesystem::remove_all(dir);
    return 0;
}
