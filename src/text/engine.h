// What a converter runs on: iconv on Linux, the program's own tables and the system's code
// pages on Windows. Converter holds the logic both share (substitution, cut characters).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace text {

// Why a conversion stopped.
enum class Stop {
    End,  // all input converted
    Bad,  // the character at the front is invalid in the source or has no form in the target
    Cut,  // the input ends inside the character at the front
};

class Engine {
public:
    virtual ~Engine() = default;
    // Converts from the front of in and appends to out, until it stops; in keeps what was
    // not converted.
    virtual Stop Convert(std::string_view& in, std::string& out) = 0;
    // Appends what brings the target back to its initial shift state, and starts afresh.
    virtual void Finish(std::string& out) = 0;
    // Starts afresh without writing anything.
    virtual void Reset() = 0;
};

// The engine of this build for two charsets, given by their names in the charset list
// (charset_names.h), or null when it knows one of them not.
std::unique_ptr<Engine> OpenEngine(const char* to, const char* from);

// The table engine alone: CP932, ISO-2022-JP, EUC-JP-MS, UTF-8, UTF-16LE and US-ASCII. Null
// for any other charset.
std::unique_ptr<Engine> OpenTableEngine(const char* to, const char* from);

}  // namespace text
