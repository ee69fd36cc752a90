/*
 * Wraps one iconv conversion descriptor as an Engine and translates iconv's error codes into the
 * stops that Converter acts on.
 */
#include <iconv.h>

#include <cerrno>

#include "text/engine.h"

namespace text {
namespace {

class IconvEngine final : public Engine {
public:
    explicit IconvEngine(iconv_t cd) : m_cd(cd) {}
    ~IconvEngine() override { iconv_close(m_cd); }

    Stop Convert(std::string_view& in, std::string& out) override {
        // iconv's POSIX signature takes a non-const input pointer, though it only reads through
        // it.
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char buffer[8192];
        Stop stop = Stop::End;
        while (srcLeft > 0) {
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            // E2BIG only means the buffer is full; its bytes were already appended, so the loop
            // goes on with the rest.
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            // EINVAL means the input ends inside a character; EILSEQ and any other error count as
            // a bad character.
            stop = errno == EINVAL ? Stop::Cut : Stop::Bad;
            break;
        }
        in = std::string_view(src, srcLeft);
        return stop;
    }

    void Finish(std::string& out) override {
        char buffer[64];
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        // A null input asks iconv to write the sequence that returns to the initial shift state.
        iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        Reset();
    }

    void Reset() override { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

}  // namespace

std::unique_ptr<Engine> OpenEngine(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports an unknown charset pair with (iconv_t)-1.
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return std::make_unique<IconvEngine>(cd);
}

}  // namespace text
