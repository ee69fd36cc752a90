#include "transport/mime_lines.h"

#include <cstring>

#include "text/sjis.h"
#include "transport/mail_array.h"

namespace mime {

void MessageLines::Add(std::string_view line) {
    if (count_ < kSlots - 1) {
        single_.emplace_back(line);
    } else {
        if (count_ >= kSlots) joined_ += '\n';
        joined_.append(line);
    }
    ++count_;
}

void MessageLines::TruncateTo(Mark mark) {
    if (mark.count >= count_) return;
    if (mark.count < single_.size()) single_.resize(mark.count);
    joined_.resize(mark.joinedSize);
    count_ = mark.count;
}

int MessageLines::Store(MailArray* array) const {
    for (std::size_t i = 0; i < single_.size(); ++i) {
        mail::SetSlot(array, static_cast<int>(i + 1), single_[i]);
    }
    if (count_ >= kSlots) mail::SetSlot(array, static_cast<int>(kSlots), joined_);
    return static_cast<int>(count_ < kSlots ? count_ : kSlots);
}

void LineSplitter::Write(std::string_view text) {
    std::size_t i = 0;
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
