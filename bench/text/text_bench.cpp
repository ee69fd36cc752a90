// Engine throughput: the table engine (the Windows build's) beside iconv (the Linux build's)
// on the same 16 MB of Japanese text, each direction the program converts, taking turns.
// Prints the MB/s of each (input bytes) and the min/median/max of the run-by-run ratio.
// Headless: this is the speed of the conversion alone, not of anything a user waits for.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "text/engine.h"

namespace {

constexpr std::size_t kBytes = 16 * 1024 * 1024;
constexpr int kRounds = 7;

// Shift-JIS literals: kanji, kana, half-width katakana, NEC and IBM characters, ASCII.
const char* const kSentences[] = {
    "明日の打ち合わせは十時からです。資料は前日までにお送りします。\r\n",
    "ﾐﾙﾈﾛからのお知らせ：①②③の順に確認してください。髙橋様、﨑田様\r\n",
    "Meeting notes: 売上は前年比で１２％増えました。\r\n",
    "よろしくお願いいたします。\r\n",
};

double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string Convert(text::Engine& engine, std::string_view in) {
    std::string out;
    out.reserve(in.size() * 2);
    engine.Reset();
    if (engine.Convert(in, out) != text::Stop::End) {
        std::fprintf(stderr, "text_bench: the sample does not convert\n");
        std::exit(1);
    }
    engine.Finish(out);
    return out;
}

double MegabytesPerSecond(text::Engine& engine, const std::string& in, std::string& out) {
    const double start = Seconds();
    out = Convert(engine, in);
    return static_cast<double>(in.size()) / (1024.0 * 1024.0) / (Seconds() - start);
}

void Measure(const char* to, const char* from, const std::string& in) {
    auto iconv = text::OpenEngine(to, from);
    auto tables = text::OpenTableEngine(to, from);
    std::vector<double> ratios, iconvRates, tableRates;
    std::string iconvOut, tableOut;
    for (int round = 0; round < kRounds; ++round) {
        iconvRates.push_back(MegabytesPerSecond(*iconv, in, iconvOut));
        tableRates.push_back(MegabytesPerSecond(*tables, in, tableOut));
        ratios.push_back(tableRates.back() / iconvRates.back());
    }
    if (iconvOut != tableOut) {
        std::fprintf(stderr, "text_bench: %s -> %s differs from iconv\n", from, to);
        std::exit(1);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(iconvRates.begin(), iconvRates.end());
    std::sort(tableRates.begin(), tableRates.end());
    std::printf(
        "%-12s -> %-12s tables %7.1f MB/s  iconv %7.1f MB/s  ratio min %.2f median %.2f max %.2f\n",
        from, to, tableRates[kRounds / 2], iconvRates[kRounds / 2], ratios.front(),
        ratios[kRounds / 2], ratios.back());
}

}  // namespace

int main() {
    std::string sjis;
    for (std::size_t i = 0; sjis.size() < kBytes; ++i) sjis += kSentences[i % 4];
    auto toUtf8 = text::OpenEngine("UTF-8", "CP932");
    const std::string utf8 = Convert(*toUtf8, sjis);
    auto toEuc = text::OpenEngine("EUC-JP-MS", "CP932");
    const std::string euc = Convert(*toEuc, sjis);
    // ISO-2022-JP holds neither half-width katakana nor the NEC and IBM characters.
    std::string plain;
    for (std::size_t i = 0; plain.size() < kBytes; ++i) plain += kSentences[i % 4 == 1 ? 0 : i % 4];
    const std::string plainUtf8 = Convert(*toUtf8, plain);

    std::printf("text_bench: %zu MB of Japanese text, median of %d rounds (input MB/s)\n",
                kBytes >> 20, kRounds);
    Measure("UTF-8", "CP932", sjis);
    Measure("CP932", "UTF-8", utf8);
    Measure("UTF-16LE", "CP932", sjis);
    Measure("UTF-8", "EUC-JP-MS", euc);
    Measure("ISO-2022-JP", "UTF-8", plainUtf8);
    return 0;
}
