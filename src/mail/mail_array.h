// Filling and emptying the text slots of a MailArray.
#pragma once

#include <string_view>

#include "mail/mail.h"

namespace mail {

// Frees the texts in slots 1..256 and sets them to null. Slot 0 is left alone.
void ReleaseSlots(MailArray* array);
// Stores a zero-terminated copy of text in slot i (1..256), freeing what was there.
void SetSlot(MailArray* array, int i, std::string_view text);

}  // namespace mail
