// The decoded lines of one message, and the stage that cuts decoded text into them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mail.h"
#include "mime/charset.h"

namespace mime {

// Lines as the mail array takes them: slots 1..255 hold one line each; slot 256 holds line
// 256 and every line after it joined by "\n", so nothing is dropped.
class MessageLines {
public:
    static constexpr std::size_t kSlots = MailArraySlots - 1;

    struct Mark {
        std::size_t count;
        std::size_t joinedSize;
    };

    MessageLines() = default;
    MessageLines(const MessageLines&) = delete;
    MessageLines& operator=(const MessageLines&) = delete;
    ~MessageLines() { std::free(m_joined); }

    void Add(std::string_view line);
    // A point to go back to, when a plain text alternative replaces the HTML one.
    Mark Here() const { return {m_count, m_joinedSize}; }
    void TruncateTo(Mark mark);
    // Fills slots 1..n of array and returns n. The last slot's text is handed over rather
    // than copied: it can be as large as the message.
    int Store(MailArray* array);

private:
    void Join(std::string_view text);

    std::vector<std::string> m_single;
    char* m_joined = nullptr;  // malloc'd, as the array's texts are; realloc grows it in place
    std::size_t m_joinedSize = 0;
    std::size_t m_joinedCapacity = 0;
    std::size_t m_count = 0;
};

// Cuts Shift-JIS text at CR LF, LF or CR into lines. A break at the very end makes no empty
// line after it. A NUL (which would end the slot's text early) becomes 〓.
class LineSplitter final : public ByteSink {
public:
    explicit LineSplitter(MessageLines& lines) : m_lines(lines) {}
    void Write(std::string_view text) override;
    void Close() override;

private:
    void Emit(std::string_view tail);

    MessageLines& m_lines;
    std::string m_partial;
    bool m_afterCr = false;
};

}  // namespace mime
