#include "text/converter.h"

#include <cerrno>
#include <map>
#include <vector>

#include "text/sjis.h"

namespace text {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

class ConverterPool {
public:
    ~ConverterPool() {
        for (auto& [key, idle] : idle_) {
            for (iconv_t cd : idle) iconv_close(cd);
        }
    }
    iconv_t Take(const std::string& key, const char* to, const char* from) {
        auto found = idle_.find(key);
        if (found == idle_.end() || found->second.empty()) return iconv_open(to, from);
        iconv_t cd = found->second.back();
        found->second.pop_back();
        return cd;
    }
    void Return(const std::string& key, iconv_t cd) { idle_[key].push_back(cd); }

private:
    std::map<std::string, std::vector<iconv_t>> idle_;
};

ConverterPool& Pool() {
    thread_local ConverterPool pool;
    return pool;
}

bool SameName(std::string_view name, std::string_view known) {
    return sjis::ToLower(name) == sjis::ToLower(known);
}

}  // namespace

Converter::Converter(const char* to, const char* from)
    : key_(std::string(to) + '/' + from),
      cd_(Pool().Take(key_, to, from)),
      substitute_(SameName(to, "UTF-8") ? sjis::kSubstituteUtf8 : sjis::kSubstituteSjis),
      unit_(SameName(from, "CP932")   ? Unit::Sjis
            : SameName(from, "UTF-8") ? Unit::Utf8
                                      : Unit::Byte) {
    Reset();
}

Converter::~Converter() {
    if (Ok()) Pool().Return(key_, cd_);
}

bool Converter::Ok() const {
    return cd_ != kNoConverter;
}

void Converter::Reset() {
    carry_.clear();
    if (Ok()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
}

bool Converter::Strict(std::string_view in, std::string& out) {
    out.clear();
    Reset();
    return Run(in, out, true) && Finish(out);
}

bool Converter::Substituting(std::string_view in, std::string& out) {
    out.clear();
    Reset();
    const bool clean = Write(in, out);
    return Finish(out) && clean;
}

bool Converter::Write(std::string_view in, std::string& out) {
    if (carry_.empty()) return Run(in, out, false);
    std::string joined = std::move(carry_);
    carry_.clear();
    joined.append(in);
    return Run(joined, out, false);
}

bool Converter::Finish(std::string& out) {
    bool clean = carry_.empty();
    if (!clean) out.append(substitute_);
    carry_.clear();
    if (Ok()) {
        char buffer[64];
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
    }
    Reset();
    return clean;
}

std::size_t Converter::BadCharLength(std::string_view s) const {
    if (unit_ == Unit::Sjis) return sjis::CharLength(s, 0);
    if (unit_ == Unit::Utf8) {
        const unsigned char c = static_cast<unsigned char>(s[0]);
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        for (std::size_t i = 1; i < length; ++i) {
            if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return i;
        }
        return length;
    }
    return 1;
}

bool Converter::Run(std::string_view in, std::string& out, bool strict) {
    if (!Ok()) return false;
    bool clean = true;
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buffer[8192];
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        if (strict) return false;
        if (errno == EINVAL) {  // cut off: the rest of the character comes with the next piece
            carry_.assign(src, srcLeft);
            return clean;
        }
        clean = false;
        out.append(substitute_);
        const std::size_t n = BadCharLength(std::string_view(src, srcLeft));
        src += n;
        srcLeft -= n;
    }
    return clean;
}

}  // namespace text
