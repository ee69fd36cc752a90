// TLS over a connected non-blocking socket: OpenSSL on Linux (tls.cpp), the system's own TLS
// and trust store on Windows (tls_windows.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "mail/connection.h"

namespace mail {

// What a TLS call needs before it can go on.
enum class TlsNeed { Nothing, Readable, Writable, Closed, Failed };

class TlsSession {
public:
    // A session for the socket, checking the server's certificate against host; nothing (and
    // reason) when none can be made.
    static std::unique_ptr<TlsSession> Create(SocketHandle socket, const std::string& host,
                                              std::string& reason);
    // Says goodbye once if the handshake was done (never waits).
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    TlsNeed Handshake();
    // Nothing needed: done, with at least one byte moved.
    TlsNeed Read(char* buffer, std::size_t size, std::size_t& read);
    TlsNeed Write(const char* data, std::size_t size, std::size_t& written);

    // Why a failed handshake failed: the certificate when it was not accepted, else the
    // protocol's words.
    bool CertificateRejected() const;
    std::string CertificateProblem() const;
    std::string ErrorText() const;

private:
    TlsSession() = default;
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace mail
