/*
 * Ends the array's POP3 session, then releases its slots; a null array returns 0, anything else 1.
 */
#include "transport/mail.h"
#include "transport/mail_array.h"
#include "transport/pop3_session.h"

int BFreeArray(MailArray* array) {
    if (array == nullptr) return 0;
    mail::EndPop3Session(array);
    mail::ReleaseSlots(array);
    return 1;
}
