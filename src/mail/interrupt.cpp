/*
 * Exports BInterrupt to C callers by passing a nonzero flag to SetInterrupted.
 */
#include "mail/connection.h"
#include "mail/mail.h"

int BInterrupt(int interrupt) {
    mail::SetInterrupted(interrupt != 0);
    return 1;
}
