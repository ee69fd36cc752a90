// The mail library: SMTP sending, POP3 retrieval and MIME decoding behind plain C
// functions. Every text is zero-terminated Shift-JIS; results and reasons flow back as values.
#pragma once

// Plain C names, so that callers and tests can find and wrap them by name.
extern "C" {

constexpr int MailArraySlots = 257;

// Sizes of the error buffers the callers pass, terminating zero included. A longer reason
// arrives cut to size - 1 bytes, never inside a double-byte character.
constexpr int MailSendErrorBytes = 160;
constexpr int MailErrorBytes = 80;

// Slot 0 belongs to the library; slots 1..256 point to texts the library owns until
// BFreeArray. Zero-initialise before the first call: MailArray a{};
struct MailArray {
    char* slot[MailArraySlots];
};

// Sends one mail. Nonzero: sent. Zero: failed, and error (MailSendErrorBytes) holds the reason.
int BSendMail(const char* server, const char* recipients, const char* from, const char* subject,
              const char* body, const char* extra, char* error);

// BSendMail that logs in first (SMTP AUTH) when user is not empty; with an empty user it is
// BSendMail. The mechanism is the strongest the server offers of CRAM-MD5, PLAIN and LOGIN.
// The password goes only over TLS or to a server on this machine; otherwise nothing is sent
// and error says why. A refused login fails with the server's words. Neither the password
// nor anything made from it ever appears in error.
//
// For both send functions the server text "host:465" means TLS from the first byte; on any
// other port the connection switches to TLS (STARTTLS) whenever the server offers it. The
// server's certificate must be trusted (on Linux OpenSSL's default paths, SSL_CERT_FILE,
// SSL_CERT_DIR; on Windows the system's trust store) and name the host; if not, nothing is
// sent and error says why.
int BSendMailAuth(const char* server, const char* user, const char* password,
                  const char* recipients, const char* from, const char* subject, const char* body,
                  const char* extra, char* error);

// "SAVE n" saves message n into a new file under directory; "SAVD n" also deletes it on the
// server. Above 0: saved, slot 1 names the file. 0 or less: failed, and error
// (MailErrorBytes) says why. "UIDL n" puts message n's unique id in slot 1 (empty when the
// server gave none usable), or fails with "No UIDL" when the server offers none; "DELE n"
// deletes message n without fetching it; "QUIT" ends the session and succeeds only when the
// server confirmed it, that is committed the deletions. The session stays open in slot 0
// between calls, also after a failure while it still works; BFreeArray ends it with QUIT too.
// A server that offers PIPELINING gets the RETRs of the next messages before the replies to
// the earlier ones are read (a window bounded in commands and bytes), and each deletion with
// the next command: a refused deletion then makes "QUIT" fail, though the others commit.
// USER and PASS go only over TLS or to a server on this machine (else "Login not sent");
// APOP, the user's choice, goes anywhere, but only for a timestamp of printable ASCII with '@'.
// "host:995" means TLS from the first byte; on any other port the connection switches to TLS
// (STLS) when the server offers it. The certificate is checked as for BSendMailAuth.
int BPOP3(const char* server, const char* user, const char* password, const char* command,
          const char* directory, MailArray* array, char* error);

// Decodes a saved message ("get") into Shift-JIS lines in slots 1..n; returns n. On failure
// error (MailErrorBytes) says why. Each attachment is saved under
// directory/attach/<yyyymmdd-hhmmss>-<n>/ and its line names it there; when one cannot be
// saved, the call fails with a reason that contains "Cannot save attachment" and leaves none
// of the message's attachments behind.
int BMIME(const char* command, const char* file, const char* directory, MailArray* array,
          char* error);

// Releases what the library attached to array; harmless on an empty or released array.
int BFreeArray(MailArray* array);

// Like BFreeArray, but drops the POP3 session kept in array without QUIT: the server then
// deletes none of the messages that SAVD asked it to delete in that session.
int BAbandonPOP3(MailArray* array);

// From another thread: nonzero makes the call now running, and every later one, give up at
// once ("Cancelled"); zero lets calls run again. A broken-off POP3 session is dropped
// without QUIT.
int BInterrupt(int interrupt);

}  // extern "C"
