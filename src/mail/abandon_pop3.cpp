/*
 * Abandons the array's POP3 session, then frees its slots; 0 for null.
 */
#include "mail/mail.h"
#include "mail/mail_array.h"
#include "mail/pop3_session.h"

int BAbandonPOP3(MailArray* array) {
    if (array == nullptr) return 0;
    mail::AbandonPop3Session(array);
    mail::ReleaseSlots(array);
    return 1;
}
