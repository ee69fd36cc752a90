// OpenSSL on Linux; Windows has its own in tls_windows.cpp.
#ifndef _WIN32

#include "mail/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>
#include <cstdint>

#include "mail/socket.h"
#include "platform/system_text.h"

namespace mail {
namespace {

// TLS records go over the socket through these, so that a write to a closed connection
// fails with EPIPE instead of raising SIGPIPE, as the plain writes do.
SocketHandle FromBio(BIO* bio) {
    // The socket number travels in the BIO's data pointer, widened through intptr_t by SocketBio
    // and narrowed back here.
    return static_cast<SocketHandle>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

int SocketBioWrite(BIO* bio, const char* data, int size) {
    // Retry flags are cleared first and set only for a would-block, so SSL_get_error reports
    // WANT_WRITE then and a real error otherwise.
    BIO_clear_retry_flags(bio);
    const long n = net::SendSome(FromBio(bio), data, static_cast<std::size_t>(size));
    if (n < 0 && net::TryAgain(net::LastError())) BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int SocketBioRead(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    // A return of 0 means the peer closed, which OpenSSL takes as the end of input.
    const long n = net::ReceiveSome(FromBio(bio), data, static_cast<std::size_t>(size));
    if (n < 0 && net::TryAgain(net::LastError())) BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

long SocketBioControl(BIO*, int command, long, void*) {
    // Writes go straight to the socket with nothing buffered, so a flush succeeds at once; every
    // other control reports 0.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO* SocketBio(SocketHandle socket) {
    // Built once for the process and shared by every BIO made here.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "mail socket");
        BIO_meth_set_write(m, SocketBioWrite);
        BIO_meth_set_read(m, SocketBioRead);
        BIO_meth_set_ctrl(m, SocketBioControl);
        return m;
    }();
    BIO* bio = BIO_new(method);
    if (bio == nullptr) return nullptr;
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(socket)));
    // Marks the BIO ready; a BIO that is not initialised refuses reads and writes.
    BIO_set_init(bio, 1);
    return bio;
}

bool IsAddressLiteral(const std::string& host) {
    // in6_addr has room for an address of either family.
    in6_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// OpenSSL's words for the failure it queued last.
std::string QueuedErrorText() {
    unsigned long code = ERR_get_error();
    // The rest of the queue is dropped so a later call does not report this failure again.
    ERR_clear_error();
    const char* text = code != 0 ? ERR_reason_error_string(code) : nullptr;
    return text != nullptr ? SystemText(text) : "protocol error";
}

SSL* NewTlsSession(const std::string& host) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) return nullptr;
    // Older protocol versions are refused in the handshake.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(context);  // honours SSL_CERT_FILE and SSL_CERT_DIR
    // With a null callback a certificate that fails verification makes SSL_connect fail, and the
    // verify result stays for CertificateRejected.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // A server that closes without a TLS goodbye has closed the connection, nothing worse.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL* ssl = SSL_new(context);
    SSL_CTX_free(context);  // the session keeps its own reference
    if (ssl == nullptr) return nullptr;
    // An address literal is checked against the certificate's IP addresses and sent without SNI,
    // which carries host names only; a name gets both SNI and the host-name check.
    if (IsAddressLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, host.c_str());
        SSL_set1_host(ssl, host.c_str());
    }
    return ssl;
}

}  // namespace

struct TlsSession::State {
    SSL* ssl = nullptr;
    std::string host;
    std::string error;  // the words of the last failure

    TlsNeed Need(int result) {
        // WANT_READ and WANT_WRITE can come from any call, since a read may need to write, so
        // callers wait on what is returned and not on the call's own direction.
        switch (SSL_get_error(ssl, result)) {
            case SSL_ERROR_WANT_READ:
                return TlsNeed::Readable;
            case SSL_ERROR_WANT_WRITE:
                return TlsNeed::Writable;
            case SSL_ERROR_ZERO_RETURN:
                return TlsNeed::Closed;
            default:
                error = QueuedErrorText();
                return TlsNeed::Failed;
        }
    }
};

std::unique_ptr<TlsSession> TlsSession::Create(SocketHandle socket, const std::string& host,
                                               std::string& reason) {
    // Clears errors left by earlier calls on this thread, so the reason below names this attempt's
    // failure.
    ERR_clear_error();
    BIO* bio = SocketBio(socket);
    SSL* ssl = bio != nullptr ? NewTlsSession(host) : nullptr;
    if (ssl == nullptr) {
        // BIO_free accepts null, so this covers both a failed BIO and a session that could not be
        // made around a good one.
        BIO_free(bio);
        reason = "TLS not available (" + QueuedErrorText() + ")";
        return nullptr;
    }
    // The session takes ownership of the BIO; the socket itself is neither owned nor closed by it.
    SSL_set_bio(ssl, bio, bio);
    std::unique_ptr<TlsSession> session(new TlsSession);
    session->m_state = std::make_unique<State>();
    session->m_state->ssl = ssl;
    session->m_state->host = host;
    return session;
}

TlsSession::~TlsSession() {
    // SSL_shutdown over the non-blocking socket sends the goodbye if it can and does not wait for
    // the server's.
    if (SSL_is_init_finished(m_state->ssl)) SSL_shutdown(m_state->ssl);  // one try
    SSL_free(m_state->ssl);
    ERR_clear_error();
}

TlsNeed TlsSession::Handshake() {
    ERR_clear_error();
    const int result = SSL_connect(m_state->ssl);
    return result == 1 ? TlsNeed::Nothing : m_state->Need(result);
}

TlsNeed TlsSession::Read(char* buffer, std::size_t size, std::size_t& read) {
    ERR_clear_error();  // SSL_get_error reads the queue
    // Sizes above INT_MAX are clamped, so one call moves at most INT_MAX bytes.
    const int n = SSL_read(m_state->ssl, buffer, static_cast<int>(size < INT_MAX ? size : INT_MAX));
    read = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n > 0 ? TlsNeed::Nothing : m_state->Need(n);
}

TlsNeed TlsSession::Write(const char* data, std::size_t size, std::size_t& written) {
    ERR_clear_error();
    const int n = SSL_write(m_state->ssl, data, static_cast<int>(size < INT_MAX ? size : INT_MAX));
    written = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n > 0 ? TlsNeed::Nothing : m_state->Need(n);
}

bool TlsSession::CertificateRejected() const {
    // The result is set while the handshake verifies the chain and the host; any value but
    // X509_V_OK means one of them failed.
    return SSL_get_verify_result(m_state->ssl) != X509_V_OK;
}

std::string TlsSession::CertificateProblem() const {
    const long result = SSL_get_verify_result(m_state->ssl);
    // Name and address mismatches get their own text; every other result is reported with
    // OpenSSL's words for it.
    if (result == X509_V_ERR_HOSTNAME_MISMATCH || result == X509_V_ERR_IP_ADDRESS_MISMATCH)
        return "certificate not valid for " + m_state->host;
    return "certificate not trusted (" + SystemText(X509_verify_cert_error_string(result)) + ")";
}

std::string TlsSession::ErrorText() const {
    return m_state->error.empty() ? "protocol error" : m_state->error;
}

}  // namespace mail

#endif
