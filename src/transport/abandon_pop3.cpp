/*
 * Calls AbandonPop3Session and then ReleaseSlots on the array, returning 1, or 0 for a null array.
 */
#include "transport/mail.h"
#include "transport/mail_array.h"
#include "transport/pop3_session.h"

int BAbandonPOP3(MailArray* array) {
    if (array == nullptr) return 0;
    mail::AbandonPop3Session(array);
    mail::ReleaseSlots(array);
    return 1;
}
