/*
 * Collects decoded lines for a slot array and cuts byte streams into lines. LineSplitter breaks
 * written text at LF, CR or CR LF, even when a line or its break spans two writes, and passes each
 * line to MessageLines::Add. MessageLines keeps the first kSlots - 1 lines apart and joins every
 * later one into one LF-separated buffer, so Store fills slots 1 to kSlots at most. TruncateTo
 * rolls both back to a saved Mark.
 */
#include "transport/mime_lines.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "text/sjis.h"
#include "transport/mail_array.h"

namespace mime {

// Once kSlots - 1 lines are held apart, the next line starts the joined buffer, and each line
// after it is preceded by "\n".
void MessageLines::Add(std::string_view line) {
    if (count_ < kSlots - 1) {
        single_.emplace_back(line);
    } else {
        if (count_ >= kSlots) Join("\n");
        Join(line);
    }
    ++count_;
}

void MessageLines::Join(std::string_view text) {
    // One byte beyond the text is always reserved, for the '\0' that Store writes after the last
    // byte.
    if (joinedSize_ + text.size() + 1 > joinedCapacity_) {
        const std::size_t capacity = std::max(joinedCapacity_ * 2, joinedSize_ + text.size() + 1);
        char* grown = static_cast<char*>(std::realloc(joined_, capacity));
        if (grown == nullptr) throw std::bad_alloc();
        joined_ = grown;
        joinedCapacity_ = capacity;
    }
    if (!text.empty()) std::memcpy(joined_ + joinedSize_, text.data(), text.size());
    joinedSize_ += text.size();
}

void MessageLines::TruncateTo(Mark mark) {
    if (mark.count >= count_) return;
    if (mark.count < single_.size()) single_.resize(mark.count);
    joinedSize_ = mark.joinedSize;
    count_ = mark.count;
}

int MessageLines::Store(MailArray* array) {
    for (std::size_t i = 0; i < single_.size(); ++i) {
        mail::SetSlot(array, static_cast<int>(i + 1), single_[i]);
    }
    // Fewer than kSlots lines means the joined buffer was never started.
    if (count_ < kSlots) return static_cast<int>(count_);
    joined_[joinedSize_] = '\0';
    // Ownership of the joined buffer passes to the slot, replacing whatever it held.
    std::free(array->slot[kSlots]);
    array->slot[kSlots] = joined_;
    joined_ = nullptr;
    joinedSize_ = joinedCapacity_ = 0;
    return static_cast<int>(kSlots);
}

void LineSplitter::Write(std::string_view text) {
    std::size_t i = 0;
    // An LF that opens this write belongs to the CR that closed the previous one. An empty write
    // leaves that CR pending.
    if (afterCr_ && !text.empty()) {
        afterCr_ = false;
        if (text[0] == '\n') i = 1;
    }
    while (i < text.size()) {
        const char* start = text.data() + i;
        const std::size_t left = text.size() - i;
        const void* lf = std::memchr(start, '\n', left);
        const std::size_t lfAt = lf ? static_cast<const char*>(lf) - start : left;
        const void* cr = std::memchr(start, '\r', lfAt);
        const std::size_t breakAt = cr ? static_cast<const char*>(cr) - start : lfAt;
        if (breakAt == left) {
            partial_.append(start, left);
            return;
        }
        Emit(std::string_view(start, breakAt));
        i += breakAt + 1;
        if (start[breakAt] == '\r') {
            if (i == text.size()) {
                afterCr_ = true;
            } else if (text[i] == '\n') {
                ++i;
            }
        }
    }
}

void LineSplitter::Close() {
    if (!partial_.empty()) Emit({});
}

void LineSplitter::Emit(std::string_view tail) {
    std::string_view line = tail;
    if (!partial_.empty()) {
        partial_.append(tail);
        line = partial_;
    }
    // NUL bytes are replaced so that the '\0' written by Store is the only one that ends the
    // stored text.
    if (!line.empty() && std::memchr(line.data(), '\0', line.size()) != nullptr) {
        std::string clean;
        for (char c : line) {
            if (c == '\0') {
                clean += sjis::kSubstituteSjis;
            } else {
                clean += c;
            }
        }
        lines_.Add(clean);
    } else {
        lines_.Add(line);
    }
    partial_.clear();
}

}  // namespace mime
