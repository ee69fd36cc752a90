/*
 * Runs an engine taken from a per-thread pool and adds what every engine shares. Each bad
 * character becomes a substitute and is skipped, and a character cut off at the end of a piece is
 * held in m_carry until the next Write or Finish. The engine goes back to the pool when the
 * converter is destroyed. Every conversion goes through Run, which loops on the engine's Convert.
 */
#include "text/converter.h"

#include <map>
#include <vector>

#include "text/charset_names.h"
#include "text/engine.h"
#include "text/sjis.h"

namespace text {
namespace {

class EnginePool {
public:
    // Reuses an idle engine of the same charset pair, or opens a new one, which may be null.
    std::unique_ptr<Engine> Take(const std::string& key, const char* to, const char* from) {
        auto found = m_idle.find(key);
        if (found == m_idle.end() || found->second.empty()) return OpenEngine(to, from);
        std::unique_ptr<Engine> engine = std::move(found->second.back());
        found->second.pop_back();
        return engine;
    }
    void Return(const std::string& key, std::unique_ptr<Engine> engine) {
        m_idle[key].push_back(std::move(engine));
    }

private:
    std::map<std::string, std::vector<std::unique_ptr<Engine>>> m_idle;
};

EnginePool& Pool() {
    // Because the pool is thread_local, threads never share it; an engine goes back to the pool of
    // the thread that destroys its converter.
    thread_local EnginePool pool;
    return pool;
}

// The one name of a label, empty when the label is unknown.
std::string_view NameOf(const char* label) {
    const Charset* charset = FindCharset(label);
    return charset == nullptr ? std::string_view() : charset->name;
}

}  // namespace

Converter::Converter(const char* toLabel, const char* fromLabel) {
    const std::string_view to = NameOf(toLabel), from = NameOf(fromLabel);
    if (!to.empty() && !from.empty()) {
        // For example "UTF-8/CP932": each direction of a pair has its own pool slot.
        m_key = std::string(to) + '/' + std::string(from);
        // The names end in a NUL: they come from the list's string literals.
        m_engine = Pool().Take(m_key, to.data(), from.data());
    }
    m_substitute = to == "UTF-8" ? sjis::kSubstituteUtf8 : sjis::kSubstituteSjis;
    m_unit = from == "CP932"      ? Unit::Sjis
             : from == "UTF-8"    ? Unit::Utf8
             : from == "UTF-16LE" ? Unit::Utf16
             : from == "GB18030"  ? Unit::Gb18030
                                  : Unit::Byte;
    // A pooled engine may still hold the state of its last stream, so every new converter starts
    // afresh.
    Reset();
}

Converter::~Converter() {
    // Only an open engine goes back; a converter with an unknown charset has nothing to return.
    if (Ok()) Pool().Return(m_key, std::move(m_engine));
}

bool Converter::Ok() const {
    return m_engine != nullptr;
}

void Converter::Reset() {
    m_carry.clear();
    if (Ok()) m_engine->Reset();
}

bool Converter::Strict(std::string_view in, std::string& out) {
    out.clear();
    Reset();
    // Finish runs only when Run succeeded; a character cut off at the end already made Run fail,
    // since a strict run fails on Cut as it does on Bad.
    return Run(in, out, true) && Finish(out);
}

bool Converter::Substituting(std::string_view in, std::string& out) {
    out.clear();
    Reset();
    const bool clean = Write(in, out);
    // Finish comes first so that it runs and closes the shift state even when a substitute was
    // already written.
    return Finish(out) && clean;
}

bool Converter::Write(std::string_view in, std::string& out) {
    if (m_carry.empty()) return Run(in, out, false);
    std::string joined = std::move(m_carry);
    // Clears the moved-from string so that Run can set a new carry.
    m_carry.clear();
    joined.append(in);
    return Run(joined, out, false);
}

bool Converter::Finish(std::string& out) {
    const bool clean = m_carry.empty();
    if (!clean) out.append(m_substitute);
    m_carry.clear();
    if (Ok()) m_engine->Finish(out);
    return clean;
}

std::size_t Converter::BadCharLength(std::string_view s) const {
    if (m_unit == Unit::Sjis) return sjis::CharLength(s, 0);
    if (m_unit == Unit::Utf8) {
        const unsigned char c = static_cast<unsigned char>(s[0]);
        // The length the lead byte claims, cut short at the first byte that is not a continuation
        // byte: E3 81 41 gives 2, so 0x41 is converted again. A stray continuation byte
        // (0x80-0xBF) gives 1.
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        for (std::size_t i = 1; i < length; ++i) {
            if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return i;
        }
        return length;
    }
    if (m_unit == Unit::Gb18030 && s.size() >= 2) {
        // Two bytes, or four when the second is a digit.
        const unsigned char lead = static_cast<unsigned char>(s[0]);
        if (lead < 0x81 || lead == 0xFF) return 1;
        // Two bytes when the second one is a possible trail byte (0x40 or above); otherwise only
        // the lead is skipped, so the second byte is tried on its own.
        if (s[1] < '0' || s[1] > '9') return static_cast<unsigned char>(s[1]) >= 0x40 ? 2 : 1;
        return s.size() >= 4 ? 4 : s.size();
    }
    if (m_unit == Unit::Utf16 && s.size() >= 2) {
        // A high surrogate followed by a low one is one character of four bytes.
        const auto unit = [&](std::size_t at) {
            return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
        };
        const bool pair =
            s.size() >= 4 && (unit(0) & 0xFC00) == 0xD800 && (unit(2) & 0xFC00) == 0xDC00;
        return pair ? 4 : 2;
    }
    return 1;
}

bool Converter::Run(std::string_view in, std::string& out, bool strict) {
    if (!Ok()) return false;
    bool clean = true;
    while (!in.empty()) {
        const Stop stop = m_engine->Convert(in, out);
        if (stop == Stop::End) break;
        if (strict) return false;
        if (stop == Stop::Cut) {  // the rest of the character comes with the next piece
            // The rest is kept whole and converted again, joined with the next piece.
            m_carry.assign(in);
            return clean;
        }
        clean = false;
        out.append(m_substitute);
        // The bad character is skipped by the source's own character length, so one bad character
        // gives one substitute, not one per byte.
        in.remove_prefix(BadCharLength(in));
    }
    return clean;
}

}  // namespace text
