/*
 * Copies texts into MailArray slots with malloc and releases them with free, so ReleaseSlots can
 * free every slot 1..256 alike, whether null or filled.
 */
#include "mail/mail_array.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace mail {

void ReleaseSlots(MailArray* array) {
    for (int i = 1; i < MailArraySlots; ++i) {
        std::free(array->slot[i]);
        array->slot[i] = nullptr;
    }
}

void SetSlot(MailArray* array, int i, std::string_view text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    // The old text is freed only once the copy exists, so a failed allocation throws with the slot
    // unchanged.
    std::free(array->slot[i]);
    array->slot[i] = copy;
}

}  // namespace mail
