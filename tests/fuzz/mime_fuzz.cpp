// Any bytes at all, decoded as a message straight from memory: no crash, no read out of
// bounds, no leak, and every line but the last slot stays one line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "mail/mail_array.h"
#include "mime/mime_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mail::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
    mime::MessageLines lines;
    mime::DecodeMessage(source, lines);
    MailArray array{};
    const int n = lines.Store(&array);
    if (n < 1 || n >= MailArraySlots) std::abort();
    for (int i = 1; i <= n; ++i) {
        const char* line = array.slot[i];
        if (line == nullptr) std::abort();
        if (i < MailArraySlots - 1 && std::strpbrk(line, "\r\n") != nullptr) std::abort();
    }
    mail::ReleaseSlots(&array);
    return 0;
}
