// TLS on Windows through the system's own TLS (SSPI) and trust store: the same session as
// tls.cpp gives on Linux, the socket driven here record by record.
#ifdef _WIN32

// The socket headers come before windows.h.
#include "mail/socket.h"
#include "mail/tls.h"

#include <windows.h>

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>
#include <wininet.h>  // the flags of the SSL policy

#include <cstring>
#include <vector>

namespace mail {
namespace {

// A handshake message longer than this is not a mail server's.
constexpr std::size_t kMaxInput = 1 << 20;

// family becomes AF_INET, AF_INET6 or 0, and address holds the parsed bytes in network order.
bool IsAddressLiteral(const std::string& host, in6_addr& address, int& family) {
    family = inet_pton(AF_INET, host.c_str(), &address) == 1    ? AF_INET
             : inet_pton(AF_INET6, host.c_str(), &address) == 1 ? AF_INET6
                                                                : 0;
    return family != 0;
}

// An address given as the server matches only an IP address among the certificate's names,
// as on Linux: the system's check looks at host names.
bool CertificateNamesAddress(PCCERT_CONTEXT certificate, const std::string& host) {
    in6_addr address{};
    int family = 0;
    IsAddressLiteral(host, address, family);
    // Four bytes for IPv4, sixteen for IPv6; CheckPolicy calls this only for an address, so family
    // is not 0 here.
    const DWORD size = family == AF_INET ? 4 : 16;
    const CERT_EXTENSION* extension =
        CertFindExtension(szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension,
                          certificate->pCertInfo->rgExtension);
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD length = 0;
    // With CRYPT_DECODE_ALLOC_FLAG the decoded names are allocated by the system and released with
    // LocalFree below; no extension or a failed decode means no address matches.
    if (extension == nullptr ||
        !CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                             extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                             &length))
        return false;
    bool found = false;
    for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        // Raw bytes are compared, so an IPv4 host matches only a 4-byte entry holding the same
        // bytes.
        found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
                entry.IPAddress.cbData == size &&
                std::memcmp(entry.IPAddress.pbData, &address, size) == 0;
    }
    LocalFree(names);
    return found;
}

// The chain's faults in the words OpenSSL uses for them, so both builds say the same.
std::string ChainProblem(DWORD status, PCCERT_CONTEXT certificate, DWORD chainLength) {
    // The first fault in this order decides the words, even when several bits are set.
    if (status & CERT_TRUST_IS_PARTIAL_CHAIN) return "unable to get local issuer certificate";
    if (status & CERT_TRUST_IS_UNTRUSTED_ROOT)
        return chainLength <= 1 ? "self-signed certificate"
                                : "self-signed certificate in certificate chain";
    if (status & CERT_TRUST_IS_NOT_TIME_VALID)
        return CertVerifyTimeValidity(nullptr, certificate->pCertInfo) < 0
                   ? "certificate is not yet valid"
                   : "certificate has expired";
    if (status & CERT_TRUST_IS_REVOKED) return "certificate revoked";
    if (status & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return "certificate signature failure";
    if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return "unsupported certificate purpose";
    return "certificate verify failed";
}

}  // namespace

struct TlsSession::State {
    // Not owned: the session never closes it.
    SocketHandle socket = kNoSocket;
    std::string host;
    CredHandle credentials{};
    CtxtHandle context{};
    bool contextMade = false;
    bool ready = false;   // handshake (or renegotiation) done
    bool closed = false;  // the peer said goodbye or went away
    bool certificateRejected = false;
    std::string certificateProblem;
    std::string error;
    // Header, trailer and largest plaintext of one record, read once the handshake is done; Write
    // sizes its records from them.
    SecPkgContext_StreamSizes sizes{};

    // Records as they come: in[0, inUsed) waits for decryption. After a decryption the
    // plaintext is handed out from inside it, and the bytes of the next record (extra) are
    // moved to the front once the plaintext is gone.
    std::vector<char> in = std::vector<char>(1 << 15);
    std::size_t inUsed = 0;
    const char* plain = nullptr;
    std::size_t plainLength = 0;
    // in[extraBegin, extraBegin + extraLength) holds bytes of the next record, left where they are
    // until the plaintext in front of them has been read.
    std::size_t extraBegin = 0;
    std::size_t extraLength = 0;

    // Bytes for the peer not yet sent, and the count of the caller's bytes they carry.
    std::string out;
    std::size_t outSent = 0;
    // Nonzero while a record for an earlier Write waits in out; that call reported 0 written and
    // the next one reports this count.
    std::size_t pendingWritten = 0;

    TlsNeed Fail(const std::string& words) {
        error = words;
        return TlsNeed::Failed;
    }

    TlsNeed Flush() {
        // Resumes at outSent, so a send cut short by a full socket goes on where it stopped at the
        // next call.
        while (outSent < out.size()) {
            const long n = net::SendSome(socket, out.data() + outSent, out.size() - outSent);
            if (n > 0) {
                outSent += static_cast<std::size_t>(n);
                continue;
            }
            // Returning Writable leaves out and outSent as they are for the next Flush.
            if (n < 0 && net::TryAgain(net::LastError())) return TlsNeed::Writable;
            return Fail(net::ErrorText(net::LastError()));
        }
        // Cleared only when everything has gone, so a non-empty out always means bytes still owed
        // to the peer.
        out.clear();
        outSent = 0;
        return TlsNeed::Nothing;
    }

    // More bytes from the socket after in[inUsed].
    TlsNeed Fill() {
        // The buffer starts at 32 KiB and doubles when full, 64, 128 and so on up to 1 MiB; a
        // message still incomplete at that size fails.
        if (inUsed == in.size()) {
            if (in.size() >= kMaxInput) return Fail("record too long");
            in.resize(in.size() * 2);
        }
        const long n = net::ReceiveSome(socket, in.data() + inUsed, in.size() - inUsed);
        if (n > 0) {
            inUsed += static_cast<std::size_t>(n);
            return TlsNeed::Nothing;
        }
        if (n == 0) return TlsNeed::Closed;
        if (net::TryAgain(net::LastError())) return TlsNeed::Readable;
        return Fail(net::ErrorText(net::LastError()));
    }

    void KeepOnly(const SecBuffer& extra) {
        if (extra.BufferType == SECBUFFER_EXTRA && extra.cbBuffer > 0) {
            // The extra bytes are the tail of in: with inUsed 100 and 30 extra, bytes 70 to 99
            // move to the front and inUsed becomes 30.
            std::memmove(in.data(), in.data() + inUsed - extra.cbBuffer, extra.cbBuffer);
            inUsed = extra.cbBuffer;
        } else {
            inUsed = 0;
        }
    }

    // One round of the handshake with what has arrived; its answer goes into out.
    SECURITY_STATUS Step(bool withInput = true) {
        // The second input buffer comes back as SECBUFFER_EXTRA when in holds more than this
        // message.
        SecBuffer input[2] = {{static_cast<unsigned long>(inUsed), SECBUFFER_TOKEN, in.data()},
                              {0, SECBUFFER_EMPTY, nullptr}};
        SecBuffer output[2] = {{0, SECBUFFER_TOKEN, nullptr}, {0, SECBUFFER_ALERT, nullptr}};
        SecBufferDesc inputs{SECBUFFER_VERSION, 2, input};
        SecBufferDesc outputs{SECBUFFER_VERSION, 2, output};
        // ALLOCATE_MEMORY makes the system allocate the output tokens, freed below;
        // MANUAL_CRED_VALIDATION leaves the certificate unchecked by the handshake, so
        // CheckCertificate checks it.
        const unsigned long wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                     ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                     ISC_REQ_STREAM | ISC_REQ_USE_SUPPLIED_CREDS |
                                     ISC_REQ_MANUAL_CRED_VALIDATION | ISC_REQ_EXTENDED_ERROR;
        unsigned long got = 0;
        // SNI names the host; an address is sent as no name at all.
        in6_addr address{};
        int family = 0;
        SEC_CHAR* target =
            IsAddressLiteral(host, address, family) ? nullptr : const_cast<SEC_CHAR*>(host.c_str());
        // The first call passes no context and no input and yields the client's opening message;
        // later calls feed what has arrived.
        const SECURITY_STATUS status = InitializeSecurityContextA(
            &credentials, contextMade ? &context : nullptr, target, wanted, 0, 0,
            contextMade && withInput ? &inputs : nullptr, 0, &context, &outputs, &got, nullptr);
        // An incomplete message leaves contextMade as it was; otherwise it becomes true with the
        // first success and stays true.
        if (status != SEC_E_INCOMPLETE_MESSAGE) contextMade = contextMade || !FAILED(status);
        for (SecBuffer& b : output) {
            if (b.pvBuffer == nullptr) continue;
            // An alert token goes into out like a handshake token, so the server learns why the
            // client stopped.
            if (b.BufferType == SECBUFFER_TOKEN || b.BufferType == SECBUFFER_ALERT)
                out.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
            FreeContextBuffer(b.pvBuffer);
        }
        // Only when the input was used; after SEC_E_INCOMPLETE_MESSAGE in stays whole so Fill can
        // append the rest.
        if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) KeepOnly(input[1]);
        return status;
    }

    // Runs the handshake, or a renegotiation the server asked for, as far as the socket lets.
    TlsNeed Negotiate() {
        for (;;) {
            // Pending output goes first each round, because the server answers only after it has
            // the client's message.
            const TlsNeed flushed = Flush();
            if (flushed != TlsNeed::Nothing || ready) return flushed;
            // Once the context exists and nothing is buffered, read before calling the system
            // again; the very first step needs no input.
            if (contextMade && inUsed == 0) {
                const TlsNeed filled = Fill();
                if (filled == TlsNeed::Closed) return Fail("connection closed by the server");
                if (filled != TlsNeed::Nothing) return filled;
            }
            const SECURITY_STATUS status = Step();
            // The answer goes out at the top of the loop, and bytes left in in are used before
            // anything more is read.
            if (status == SEC_I_CONTINUE_NEEDED) continue;
            if (status == SEC_E_INCOMPLETE_MESSAGE) {
                const TlsNeed filled = Fill();
                if (filled == TlsNeed::Closed) return Fail("connection closed by the server");
                if (filled != TlsNeed::Nothing) return filled;
                continue;
            }
            if (status != SEC_E_OK) {
                // One send attempt for the alert in out; whatever does not go at once is dropped.
                Flush();  // the alert, if it goes at once
                out.clear();
                return Fail(net::ErrorText(static_cast<int>(status)));
            }
            // Checked before the last handshake message leaves: an untrusted server never
            // hears that the handshake is done.
            if (!CheckCertificate()) {
                out.clear();
                return TlsNeed::Failed;
            }
            // Write needs the record sizes, and they exist only once the handshake is done.
            if (QueryContextAttributesA(&context, SECPKG_ATTR_STREAM_SIZES, &sizes) != SEC_E_OK)
                return Fail("no record sizes");
            // The loop goes round once more to send the final message in out and then returns;
            // bytes that came after the handshake stay in in for Read.
            ready = true;
        }
    }

    bool RejectCertificate(const std::string& problem) {
        certificateRejected = true;
        certificateProblem = problem;
        return false;
    }

    bool CheckCertificate() {
        PCCERT_CONTEXT certificate = nullptr;
        if (QueryContextAttributesA(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) !=
            SEC_E_OK)
            return RejectCertificate("certificate not trusted (no certificate)");
        // The chain must allow server authentication, so a certificate made for another purpose
        // fails here.
        LPSTR serverAuth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
        CERT_CHAIN_PARA parameters{};
        parameters.cbSize = sizeof parameters;
        parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
        parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
        parameters.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        bool accepted = false;
        // A null engine means the system's default one; the certificate's own store supplies the
        // intermediates the server sent.
        if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore,
                                     &parameters, 0, nullptr, &chain)) {
            RejectCertificate("certificate not trusted (no chain)");
        } else if (chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR) {
            // The policy below passes a chain that ends at an unknown root on some systems.
            RejectCertificate("certificate not trusted (" +
                              ChainProblem(chain->TrustStatus.dwErrorStatus, certificate,
                                           chain->cChain > 0 ? chain->rgpChain[0]->cElement : 0) +
                              ")");
        } else {
            accepted = CheckPolicy(chain, certificate);
        }
        // Both are released on every path, the certificate holding its own reference from
        // QueryContextAttributes.
        if (chain != nullptr) CertFreeCertificateChain(chain);
        CertFreeCertificateContext(certificate);
        return accepted;
    }

    bool CheckPolicy(PCCERT_CHAIN_CONTEXT chain, PCCERT_CONTEXT certificate) {
        in6_addr address{};
        int family = 0;
        const bool isAddress = IsAddressLiteral(host, address, family);
        // Widens each byte on its own into one wide character.
        std::wstring name(host.begin(), host.end());  // a host name is ASCII
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        // For an address the system's name check is switched off and CertificateNamesAddress
        // checks the IP entries instead.
        ssl.fdwChecks = isAddress ? SECURITY_FLAG_IGNORE_CERT_CN_INVALID : 0;
        ssl.pwszServerName = isAddress ? nullptr : name.data();
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
            return RejectCertificate("certificate not trusted (no policy)");
        // A name mismatch, or for an address no matching IP entry, gives the same text as the
        // mismatch on Linux.
        if (status.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH) ||
            (status.dwError == 0 && isAddress && !CertificateNamesAddress(certificate, host)))
            return RejectCertificate("certificate not valid for " + host);
        if (status.dwError != 0)
            return RejectCertificate("certificate not trusted (" +
                                     net::ErrorText(static_cast<int>(status.dwError)) + ")");
        return true;
    }

    // The TLS goodbye, sent once if the socket takes it at once.
    void SayGoodbye() {
        DWORD type = SCHANNEL_SHUTDOWN;
        // The SCHANNEL_SHUTDOWN token sets the context to make a goodbye, which the next Step
        // without input produces.
        SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
        SecBufferDesc tokens{SECBUFFER_VERSION, 1, &token};
        if (ApplyControlToken(&context, &tokens) != SEC_E_OK) return;
        // Unsent bytes are dropped so the goodbye is all the single Flush tries to send.
        out.clear();
        outSent = 0;
        Step(/*withInput=*/false);
        Flush();
    }
};

std::unique_ptr<TlsSession> TlsSession::Create(SocketHandle socket, const std::string& host,
                                               std::string& reason) {
    auto state = std::make_unique<State>();
    state->socket = socket;
    state->host = host;
    // TLS 1.2 at least. A system that does not know TLS 1.3 here refuses the pair: 1.2 alone.
    SECURITY_STATUS status = SEC_E_INTERNAL_ERROR;
    // Two tries: both versions first, then 1.2 alone; status keeps the last failure for the
    // reason.
    for (DWORD protocols : {static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT),
                            static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT)}) {
        SCHANNEL_CRED credentials{};
        credentials.dwVersion = SCHANNEL_CRED_VERSION;
        credentials.grbitEnabledProtocols = protocols;
        // No client certificate is offered, and the server's certificate is left to
        // CheckCertificate.
        credentials.dwFlags =
            SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
        status = AcquireCredentialsHandleA(nullptr, const_cast<SEC_CHAR*>(UNISP_NAME_A),
                                           SECPKG_CRED_OUTBOUND, nullptr, &credentials, nullptr,
                                           nullptr, &state->credentials, nullptr);
        if (status == SEC_E_OK) break;
    }
    if (status != SEC_E_OK) {
        reason = "TLS not available (" + net::ErrorText(static_cast<int>(status)) + ")";
        return nullptr;
    }
    std::unique_ptr<TlsSession> session(new TlsSession);
    session->m_state = std::move(state);
    return session;
}

TlsSession::~TlsSession() {
    State& s = *m_state;
    // A goodbye only after a finished handshake on a connection the peer has not ended.
    if (s.ready && !s.closed) s.SayGoodbye();
    if (s.contextMade) DeleteSecurityContext(&s.context);
    // Create returns a session only after the credentials were acquired, so they are released here
    // unconditionally.
    FreeCredentialsHandle(&s.credentials);
}

TlsNeed TlsSession::Handshake() {
    return m_state->Negotiate();
}

TlsNeed TlsSession::Read(char* buffer, std::size_t size, std::size_t& read) {
    State& s = *m_state;
    read = 0;
    for (;;) {
        // Plaintext already decrypted is handed out first, as much as fits: with 100 bytes
        // buffered and size 40, three calls return 40, 40 and 20.
        if (s.plainLength > 0) {
            read = size < s.plainLength ? size : s.plainLength;
            std::memcpy(buffer, s.plain, read);
            s.plain += read;
            s.plainLength -= read;
            return TlsNeed::Nothing;
        }
        if (s.extraLength > 0) {
            // Done only once the plaintext is gone, since plain points into in before these bytes
            // and the move would overwrite it.
            std::memmove(s.in.data(), s.in.data() + s.extraBegin, s.extraLength);
            s.inUsed = s.extraLength;
            s.extraLength = 0;
        }
        // Checked after the buffered plaintext, so data decrypted before the goodbye is still
        // handed out.
        if (s.closed) return TlsNeed::Closed;
        // A renegotiation the server asked for is finished before more data is decrypted.
        if (!s.ready) {
            const TlsNeed need = s.Negotiate();
            if (need != TlsNeed::Nothing) return need;
        }
        if (s.inUsed == 0) {
            const TlsNeed need = s.Fill();
            if (need == TlsNeed::Closed) s.closed = true;
            if (need != TlsNeed::Nothing) return need;
        }
        // DecryptMessage works in place: the DATA buffer comes back pointing at the plaintext
        // inside in, and an EXTRA buffer marks the bytes after this record.
        SecBuffer buffers[4] = {{static_cast<unsigned long>(s.inUsed), SECBUFFER_DATA, s.in.data()},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
        const SECURITY_STATUS status = DecryptMessage(&s.context, &message, 0, nullptr);
        // in keeps what has arrived; Fill appends the rest of the record and the loop decrypts
        // again.
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            const TlsNeed need = s.Fill();
            // A server that closes without a TLS goodbye has closed the connection.
            if (need == TlsNeed::Closed) s.closed = true;
            if (need != TlsNeed::Nothing) return need;
            continue;
        }
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED)
            return s.Fail(net::ErrorText(static_cast<int>(status)));
        const SecBuffer* extra = nullptr;
        for (const SecBuffer& b : buffers) {
            if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0) {
                s.plain = static_cast<const char*>(b.pvBuffer);
                s.plainLength = b.cbBuffer;
            }
            if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0) extra = &b;
        }
        // With inUsed 500 and 120 extra bytes, extraBegin is 380; inUsed drops to 0 while the
        // extra bytes wait there until the plaintext has been read.
        s.extraBegin = extra != nullptr ? s.inUsed - extra->cbBuffer : 0;
        s.extraLength = extra != nullptr ? extra->cbBuffer : 0;
        s.inUsed = 0;
        if (status == SEC_I_CONTEXT_EXPIRED) s.closed = true;  // the peer's goodbye
        // The server wants a new handshake: it starts with the bytes after this record.
        if (status == SEC_I_RENEGOTIATE) s.ready = false;
    }
}

TlsNeed TlsSession::Write(const char* data, std::size_t size, std::size_t& written) {
    State& s = *m_state;
    written = 0;
    // Write may come before Handshake or during a renegotiation, so the handshake is run first.
    if (!s.ready) {
        const TlsNeed need = s.Negotiate();
        if (need != TlsNeed::Nothing) return need;
    }
    // A record already made for these bytes goes out before it counts as written.
    if (const TlsNeed need = s.Flush(); need != TlsNeed::Nothing) return need;
    // The previous call's record has now gone: its count is reported and the data of this call is
    // not used, so the caller passes it again.
    if (s.pendingWritten > 0) {
        written = s.pendingWritten;
        s.pendingWritten = 0;
        return TlsNeed::Nothing;
    }
    // One record per call: 40000 bytes with a maximum of 16384 make a record of 16384, and the
    // caller sends the rest with further calls.
    const std::size_t chunk = size < s.sizes.cbMaximumMessage ? size : s.sizes.cbMaximumMessage;
    const std::size_t header = s.sizes.cbHeader;
    // Header, data and trailer sit in one buffer so the system encrypts in place.
    s.out.resize(header + chunk + s.sizes.cbTrailer);
    std::memcpy(s.out.data() + header, data, chunk);
    char* record = s.out.data();
    SecBuffer buffers[4] = {{static_cast<unsigned long>(header), SECBUFFER_STREAM_HEADER, record},
                            {static_cast<unsigned long>(chunk), SECBUFFER_DATA, record + header},
                            {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record + header + chunk},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = EncryptMessage(&s.context, 0, &message, 0);
    if (status != SEC_E_OK) {
        s.out.clear();
        return s.Fail(net::ErrorText(static_cast<int>(status)));
    }
    // The record's real length from the sizes EncryptMessage returns, as the trailer may come out
    // shorter than cbTrailer.
    s.out.resize(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    s.outSent = 0;
    const TlsNeed need = s.Flush();
    // When the socket does not take the whole record, written stays 0 and the count waits in
    // pendingWritten.
    if (need == TlsNeed::Nothing)
        written = chunk;
    else
        s.pendingWritten = chunk;
    return need;
}

bool TlsSession::CertificateRejected() const {
    // Set by CheckCertificate during the handshake; false when the handshake failed for another
    // reason.
    return m_state->certificateRejected;
}

std::string TlsSession::CertificateProblem() const {
    return m_state->certificateProblem;
}

std::string TlsSession::ErrorText() const {
    return m_state->error.empty() ? "protocol error" : m_state->error;
}

}  // namespace mail

#endif
