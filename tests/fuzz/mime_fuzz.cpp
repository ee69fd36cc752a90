// Any bytes at all, saved as a message file and decoded: no crash, no read out of bounds, no
// leak, and every line but the last slot stays one line.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "transport/mail.h"
#include "transport/mail_array.h"

namespace {

// One file, rewritten in place for every input: truncating it to nothing each time would
// make the file system flush it to disk.
class MessageFile {
public:
    MessageFile() {
        char pattern[] = "/tmp/fuzz_mime.XXXXXX";
        fd_ = mkstemp(pattern);
        if (fd_ < 0) std::abort();
        path_ = pattern;
    }
    ~MessageFile() {
        close(fd_);
        unlink(path_.c_str());
    }
    void Hold(const std::uint8_t* data, std::size_t size) {
        if (size > 0 && pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
        if (ftruncate(fd_, static_cast<off_t>(size)) != 0) std::abort();
    }
    const char* Path() const { return path_.c_str(); }

private:
    int fd_;
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MessageFile file;
    file.Hold(data, size);

    MailArray array{};
    char error[MailErrorBytes];
    const int n = BMIME("get", file.Path(), "/tmp", &array, error);
    if (n < 1 || n >= MailArraySlots) std::abort();
    for (int i = 1; i <= n; ++i) {
        const char* line = array.slot[i];
        if (line == nullptr) std::abort();
        if (i < MailArraySlots - 1 && std::strpbrk(line, "\r\n") != nullptr) std::abort();
    }
    mail::ReleaseSlots(&array);
    return 0;
}
