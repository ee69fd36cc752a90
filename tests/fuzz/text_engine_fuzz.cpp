// Any bytes, converted by the table engine (the Windows build's) and by iconv: both must stop
// at the same places and write the same bytes. The first byte picks the two charsets; after
// each bad character both go on one byte further, as the substituting converter does.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "text/engine.h"

namespace {

struct Charsets {
    const char* to;
    const char* from;
};
constexpr Charsets kPairs[] = {
    {"UTF-8", "CP932"},       {"CP932", "UTF-8"},     {"UTF-16LE", "CP932"},
    {"CP932", "UTF-16LE"},    {"UTF-8", "EUC-JP-MS"}, {"UTF-8", "ISO-2022-JP"},
    {"ISO-2022-JP", "UTF-8"}, {"UTF-16LE", "UTF-8"},  {"UTF-8", "UTF-16LE"},
};

std::string Trace(text::Engine& engine, std::string_view in) {
    std::string trace;
    engine.Reset();
    for (;;) {
        const text::Stop stop = engine.Convert(in, trace);
        trace += '|' + std::to_string(static_cast<int>(stop)) + ':' + std::to_string(in.size());
        if (stop != text::Stop::Bad) break;
        in.remove_prefix(1);
    }
    engine.Finish(trace);
    return trace;
}

struct Engines {
    std::unique_ptr<text::Engine> iconv, tables;
};

// Opened once per pair, as the program keeps its converters.
Engines& EnginesFor(std::size_t pair) {
    static Engines engines[std::size(kPairs)];
    Engines& e = engines[pair];
    if (e.iconv == nullptr) {
        e.iconv = text::OpenEngine(kPairs[pair].to, kPairs[pair].from);
        e.tables = text::OpenTableEngine(kPairs[pair].to, kPairs[pair].from);
        if (e.iconv == nullptr || e.tables == nullptr) std::abort();
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Engines& engines = EnginesFor(data[0] % std::size(kPairs));
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    if (Trace(*engines.iconv, in) != Trace(*engines.tables, in)) std::abort();
    return 0;
}
