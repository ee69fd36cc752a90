#include <ctime>
#include <string>

#include "mail/compose.h"
#include "mail/connection.h"
#include "mail/mail.h"
#include "mail/reply.h"
#include "mail/smtp_auth.h"
#include "mail/tls.h"

namespace mail {
namespace {

constexpr std::string_view kImplicitTlsPort = "465";  // submission with TLS from the first byte

// Makes "." at the start of a line "..", so no line of the message can end the DATA.
std::string DotStuffed(std::string_view message) {
    std::string data;
    data.reserve(message.size() + 64);
    bool lineStart = true;
    for (char c : message) {
        if (lineStart && c == '.') data += '.';
        data += c;
        lineStart = c == '\n';
    }
    return data;
}

class SmtpSession {
public:
    bool Open(std::string_view server, std::string& reason) {
        std::string why;
        m_connection.StartStep();
        if (!m_connection.Open(server, "25", why)) {
            reason = "Cant connect Server (" + why + ")";
            return false;
        }
        if (m_connection.port() == kImplicitTlsPort && !StartTls(reason)) return false;
        return Expect("greeting", 2, reason);
    }

    // The TLS handshake; what the server sent before it is dropped unread, as the replies
    // before STARTTLS cannot be trusted.
    bool StartTls(std::string& reason) {
        m_reader.Discard();
        if (m_connection.StartTls(reason)) return true;
        m_usable = false;
        return false;
    }
    bool encrypted() const { return m_connection.IsEncrypted(); }
    bool loopback() const { return m_connection.IsLoopback(); }

    // Sends a command line and wants a reply of the class expected (2 or 3).
    bool Command(std::string_view step, std::string_view line, int expected, std::string& reason) {
        return Send(step, std::string(line) + "\r\n", reason) && Expect(step, expected, reason);
    }

    // Sends the mail's data and waits for the final reply as long as RFC 5321 asks (a server
    // may check the mail at length before it answers; giving up earlier looks like a failure
    // while the mail goes out, and a resend duplicates it). Once the final dot is out, a
    // cancel no longer ends the wait, and a lost answer means the mail may have gone.
    bool Data(std::string_view data, std::string& reason) {
        if (!Send("DATA", data, reason)) return false;
        m_connection.StartStep(NetworkTimeouts().dataReplyMs);
        m_connection.SetReplyTimeout(NetworkTimeouts().dataReplyMs);
        m_connection.SetReadsInterruptible(false);
        bool accepted = Expect("DATA", 2, reason);
        m_connection.SetReadsInterruptible(true);
        m_connection.SetReplyTimeout(NetworkTimeouts().replyMs);
        if (!accepted && m_reply.status != ReadStatus::Ok)
            reason += "; the mail may have been sent";
        return accepted;
    }

    // Leaves the data mode without handing the mail over: a server discards a mail whose
    // final dot never comes.
    void Abandon() {
        m_usable = false;
        m_connection.Close();
    }

    // Sends bytes in a new step, within whose deadline the replies to them are read.
    bool Send(std::string_view step, std::string_view bytes, std::string& reason) {
        m_connection.StartStep();
        ReadStatus status = m_connection.Write(bytes);
        if (status == ReadStatus::Ok) return true;
        Broken(step, status, reason);
        return false;
    }

    bool Expect(std::string_view step, int expected, std::string& reason) {
        m_reply = ReadSmtpReply(m_reader);
        if (m_reply.status != ReadStatus::Ok) {
            Broken(step, m_reply.status, reason);
            return false;
        }
        if (m_reply.code / 100 == expected) return true;
        reason =
            std::string(step) + " refused: " + (m_reply.text.empty() ? "no reply" : m_reply.text);
        return false;
    }

    // The reply Expect read last.
    const SmtpReply& reply() const { return m_reply; }

    bool usable() const { return m_usable && m_connection.IsOpen(); }

    // Leaves politely when the server still listens. The reply to QUIT is not awaited: the
    // outcome is settled, and a slow server must not keep the user waiting for it.
    void Quit() {
        if (usable()) {
            std::string ignored;
            Send("QUIT", "QUIT\r\n", ignored);
        }
        m_connection.Close();
    }

    std::string LocalAddressLiteral() const { return m_connection.LocalAddressLiteral(); }

private:
    // Before the greeting the server was never reached; after it, the connection was lost.
    void Broken(std::string_view step, ReadStatus status, std::string& reason) {
        m_usable = false;
        std::string_view what = status == ReadStatus::Interrupted ? "Cancelled"
                                : step == "greeting"              ? "Cant connect Server"
                                                                  : "Connection lost";
        reason = std::string(what) + " (" + std::string(step) + ": " +
                 std::string(Describe(status)) + ")";
    }

    Connection m_connection;
    LineReader m_reader{m_connection};
    SmtpReply m_reply;
    bool m_usable = true;
};

// The reason why an address cannot be used, naming it; empty when all can.
std::string AddressProblem(const std::vector<Address>& addresses) {
    for (const Address& address : addresses) {
        std::string problem = MailboxProblem(address.mailbox);
        if (!problem.empty()) {
            std::string shown = address.mailbox;
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20) c = ' ';
            return "Invalid address \"" + shown + "\" (" + problem + ")";
        }
    }
    return "";
}

// EHLO, or HELO for a server that does not know EHLO (and then offers no extensions).
bool Greet(SmtpSession& session, SmtpExtensions& offered, std::string& reason) {
    std::string domain = session.LocalAddressLiteral();
    offered = {};
    if (session.Command("EHLO", "EHLO " + domain, 2, reason)) {
        offered = ParseExtensions(session.reply());
        return true;
    }
    return session.usable() && session.Command("HELO", "HELO " + domain, 2, reason);
}

// STARTTLS whenever the server offers it, then EHLO again: what it offered before counts no
// more.
bool SecureWhenOffered(SmtpSession& session, SmtpExtensions& offered, std::string& reason) {
    if (session.encrypted() || !offered.startTls) return true;
    return session.Command("STARTTLS", "STARTTLS", 2, reason) && session.StartTls(reason) &&
           Greet(session, offered, reason);
}

struct Credentials {
    std::string_view user;  // empty: no AUTH
    std::string_view password;
};

bool TryMechanism(SmtpSession& session, AuthMechanism mechanism, const Credentials& credentials,
                  std::string& reason) {
    const std::string user(credentials.user);
    switch (mechanism) {
        case AuthMechanism::CramMd5: {
            if (!session.Command("AUTH", "AUTH CRAM-MD5", 3, reason)) return false;
            std::string challenge;
            if (!AuthChallenge(session.reply(), challenge)) {
                reason = "AUTH refused: unreadable challenge";
                return false;
            }
            return session.Command("AUTH", CramMd5Response(user, credentials.password, challenge),
                                   2, reason);
        }
        case AuthMechanism::Plain:
            // The response goes with the command (RFC 4954): one round trip.
            return session.Command(
                "AUTH", "AUTH PLAIN " + PlainResponse(user, credentials.password), 2, reason);
        case AuthMechanism::Login:
            return session.Command("AUTH", "AUTH LOGIN", 3, reason) &&
                   session.Command("AUTH", Base64(user), 3, reason) &&
                   session.Command("AUTH", Base64(credentials.password), 2, reason);
    }
    return false;
}

// A server may list a mechanism it cannot check (CRAM-MD5 against hashed passwords): after a
// refusal of the mechanism (535, 504) the next one offered is tried, once.
bool Authenticate(SmtpSession& session, const SmtpExtensions& offered,
                  const Credentials& credentials, std::string& reason) {
    if (credentials.user.empty()) return true;
    std::string_view refusal = AuthRefusal(session.encrypted(), session.loopback());
    if (!refusal.empty()) {
        reason = refusal;
        return false;
    }
    const std::vector<AuthMechanism> order = AuthMechanismOrder(offered.auth, session.encrypted());
    if (order.empty()) {
        reason = OffersTokenLoginOnly(offered.auth)
                     ? "AUTH not possible: password login switched off (the server offers "
                       "only token login)"
                     : "AUTH not possible: the server offers none of PLAIN, LOGIN, CRAM-MD5";
        return false;
    }
    for (std::size_t i = 0; i < order.size() && i < 2; ++i) {
        if (TryMechanism(session, order[i], credentials, reason)) return true;
        const int code = session.reply().code;
        if (!session.usable() || (code != 535 && code != 504)) return false;
    }
    return false;
}

// MAIL, every RCPT and DATA: in one flight when the server offers PIPELINING (RFC 2920),
// else one by one. Any refused recipient stops the whole mail: nobody gets it, and the
// reason says who.
bool Envelope(SmtpSession& session, const SmtpExtensions& offered, const OutgoingMail& mail,
              const std::vector<Address>& envelope, std::string& reason) {
    std::vector<std::string> commands{"MAIL FROM:<" + mail.from.mailbox + ">"};
    for (const Address& to : envelope) commands.push_back("RCPT TO:<" + to.mailbox + ">");
    commands.push_back("DATA");
    auto step = [&](std::size_t i) {
        return i == 0 ? std::string_view("MAIL FROM") : std::string_view(commands[i]);
    };
    auto expected = [&](std::size_t i) { return i + 1 == commands.size() ? 3 : 2; };
    if (!offered.pipelining) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (!session.Command(step(i), commands[i], expected(i), reason)) return false;
        }
        return true;
    }
    std::string flight;
    for (const std::string& command : commands) flight += command + "\r\n";
    if (!session.Send("MAIL FROM", flight, reason)) return false;
    // Every reply is read, in order; the first refusal is the reason.
    bool refused = false;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        std::string why;
        if (session.Expect(step(i), expected(i), why)) continue;
        if (!refused) reason = why;
        refused = true;
        if (!session.usable()) return false;
    }
    // The server took DATA although something before it was refused: it now waits for the
    // mail, and even an empty one would reach the recipients it accepted.
    if (refused && session.reply().code / 100 == 3) session.Abandon();
    return !refused;
}

bool Deliver(SmtpSession& session, std::string_view server, const Credentials& credentials,
             const OutgoingMail& mail, const std::vector<Address>& envelope, std::string& reason) {
    SmtpExtensions offered;
    if (!session.Open(server, reason) || !Greet(session, offered, reason) ||
        !SecureWhenOffered(session, offered, reason) ||
        !Authenticate(session, offered, credentials, reason) ||
        !Envelope(session, offered, mail, envelope, reason))
        return false;
    std::string data = DotStuffed(ComposeMessage(mail, std::time(nullptr))) + ".\r\n";
    return session.Data(data, reason);
}

}  // namespace
}  // namespace mail

int BSendMail(const char* server, const char* recipients, const char* from, const char* subject,
              const char* body, const char* extra, char* error) {
    return BSendMailAuth(server, "", "", recipients, from, subject, body, extra, error);
}

int BSendMailAuth(const char* server, const char* user, const char* password,
                  const char* recipients, const char* from, const char* subject, const char* body,
                  const char* /*extra*/, char* error) {
    using namespace mail;
    auto fail = [&](const std::string& reason) {
        WriteReason(error, MailSendErrorBytes, reason);
        return 0;
    };
    Recipients parsed = ParseRecipients(recipients ? recipients : "");
    if (parsed.empty()) return fail("No recipient address");
    OutgoingMail mail{SplitAddress(from ? from : ""), parsed.to, parsed.cc, subject ? subject : "",
                      body ? body : ""};
    std::vector<Address> envelope = parsed.to;
    envelope.insert(envelope.end(), parsed.cc.begin(), parsed.cc.end());
    envelope.insert(envelope.end(), parsed.bcc.begin(), parsed.bcc.end());
    std::string problem = AddressProblem({mail.from});
    if (!problem.empty()) return fail("Sender: " + problem);
    problem = AddressProblem(envelope);
    if (!problem.empty()) return fail(problem);
    SmtpSession session;
    std::string reason;
    const Credentials credentials{user ? user : "", password ? password : ""};
    bool sent = Deliver(session, server ? server : "", credentials, mail, envelope, reason);
    session.Quit();
    return sent ? 1 : fail(reason);
}
