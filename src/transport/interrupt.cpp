/*
 * Exposes SetInterrupted: nonzero cancels pending network waits, zero clears that; returns 1.
 */
#include "transport/connection.h"
#include "transport/mail.h"

int BInterrupt(int interrupt) {
    mail::SetInterrupted(interrupt != 0);
    return 1;
}
