/*
 * Cuts decoded text into lines with LineSplitter and gathers them in MessageLines, whose Store
 * hands them to the mail array: each early line gets a slot of its own, and the rest are joined in
 * one malloc'd buffer that the array then owns.
 */
#include "mime/mime_lines.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mail/mail_array.h"
#include "text/sjis.h"

namespace mime {

void MessageLines::Add(std::string_view line) {
    if (m_count < kSlots - 1) {
        m_single.emplace_back(line);
    } else {
        if (m_count >= kSlots) Join("\n");
        Join(line);
    }
    ++m_count;
}

void MessageLines::Join(std::string_view text) {
    // The extra byte keeps room for the NUL that Store writes; it also makes even an empty 256th
    // line allocate a buffer, so Store never finds it null. Capacity at least doubles, keeping
    // growth amortised linear.
    if (m_joinedSize + text.size() + 1 > m_joinedCapacity) {
        const std::size_t capacity = std::max(m_joinedCapacity * 2, m_joinedSize + text.size() + 1);
        char* grown = static_cast<char*>(std::realloc(m_joined, capacity));
        if (grown == nullptr) throw std::bad_alloc();
        m_joined = grown;
        m_joinedCapacity = capacity;
    }
    if (!text.empty()) std::memcpy(m_joined + m_joinedSize, text.data(), text.size());
    m_joinedSize += text.size();
}

void MessageLines::TruncateTo(Mark mark) {
    // Only moves back; the joined buffer keeps its memory and is merely shortened.
    if (mark.count >= m_count) return;
    if (mark.count < m_single.size()) m_single.resize(mark.count);
    m_joinedSize = mark.joinedSize;
    m_count = mark.count;
}

int MessageLines::Store(MailArray* array) {
    for (std::size_t i = 0; i < m_single.size(); ++i) {
        mail::SetSlot(array, static_cast<int>(i + 1), m_single[i]);
    }
    if (m_count < kSlots) return static_cast<int>(m_count);
    m_joined[m_joinedSize] = '\0';
    std::free(array->slot[kSlots]);
    array->slot[kSlots] = m_joined;
    // Ownership passes to the array, so the destructor must not free it.
    m_joined = nullptr;
    m_joinedSize = m_joinedCapacity = 0;
    return static_cast<int>(kSlots);
}

void LineSplitter::Write(std::string_view text) {
    std::size_t i = 0;
    // A CR that ended the previous Write may pair with an LF that begins this one.
    if (m_afterCr && !text.empty()) {
        m_afterCr = false;
        if (text[0] == '\n') i = 1;
    }
    while (i < text.size()) {
        const char* start = text.data() + i;
        const std::size_t left = text.size() - i;
        const void* lf = std::memchr(start, '\n', left);
        const std::size_t lfAt = lf ? static_cast<const char*>(lf) - start : left;
        // Only a CR before the first LF can end the line sooner: in "a\r\nb" the CR wins, and the
        // LF after it is then skipped.
        const void* cr = std::memchr(start, '\r', lfAt);
        const std::size_t breakAt = cr ? static_cast<const char*>(cr) - start : lfAt;
        if (breakAt == left) {
            // No break left: the rest waits in m_partial for the next Write or Close.
            m_partial.append(start, left);
            return;
        }
        Emit(std::string_view(start, breakAt));
        i += breakAt + 1;
        if (start[breakAt] == '\r') {
            if (i == text.size()) {
                m_afterCr = true;
            } else if (text[i] == '\n') {
                ++i;
            }
        }
    }
}

void LineSplitter::Close() {
    // Only unfinished text makes a last line, so a final break adds no empty one.
    if (!m_partial.empty()) Emit({});
}

void LineSplitter::Emit(std::string_view tail) {
    std::string_view line = tail;
    if (!m_partial.empty()) {
        m_partial.append(tail);
        line = m_partial;
    }
    if (!line.empty() && std::memchr(line.data(), '\0', line.size()) != nullptr) {
        std::string clean;
        for (char c : line) {
            if (c == '\0') {
                clean += sjis::kSubstituteSjis;
            } else {
                clean += c;
            }
        }
        m_lines.Add(clean);
    } else {
        m_lines.Add(line);
    }
    m_partial.clear();
}

}  // namespace mime
