/*
 * Connects to a mail server and moves bytes over it, in plain text or over TLS. Open parses host
 * and port, resolves them and tries each address until one connects within the shared connect
 * timeout; StartTls then wraps the socket in a TLS session. Read and Write go through that session
 * when there is one, otherwise through the raw socket, waiting for readiness up to a deadline.
 * That deadline is the reply timeout copied at Open, cut short by any StartStep deadline.
 * LineReader pulls bytes from a source, such as a Connection or a MemorySource, into its fixed
 * buffer and hands them out as length-bounded lines.
 */
#include "mail/connection.h"

#include <algorithm>
#include <cstring>

#include "mail/socket.h"
#include "mail/tls.h"

namespace mail {

// One object for the process. Open copies replyMs, so a change applies from the next Open;
// connectMs is read each time a connection is made.
Timeouts& NetworkTimeouts() {
    static Timeouts timeouts;
    return timeouts;
}

// "[::1]:995" gives ::1 and 995, "mail.x:587" gives mail.x and 587, and "fe80::1" stays whole with
// the default port. A '[' with no ']' leaves the whole text as the host.
ServerAddress ParseServerAddress(std::string_view server, std::string_view defaultPort) {
    ServerAddress address{std::string(server), std::string(defaultPort)};
    if (!server.empty() && server.front() == '[') {
        std::size_t close = server.find(']');
        if (close != std::string_view::npos) {
            address.host = std::string(server.substr(1, close - 1));
            if (close + 1 < server.size() && server[close + 1] == ':')
                address.port = std::string(server.substr(close + 2));
        }
        return address;
    }
    std::size_t colon = server.find(':');
    // More than one colon: a bare IPv6 address without a port.
    if (colon != std::string_view::npos && server.find(':', colon + 1) == std::string_view::npos) {
        address.host = std::string(server.substr(0, colon));
        address.port = std::string(server.substr(colon + 1));
    }
    return address;
}

std::string_view Describe(ReadStatus status) {
    switch (status) {
        case ReadStatus::Ok:
            return "ok";
        case ReadStatus::Closed:
            return "connection closed by the server";
        case ReadStatus::TimedOut:
            return "no answer from the server";
        case ReadStatus::Failed:
            return "connection broken";
        case ReadStatus::Interrupted:
            return "cancelled";
    }
    // Reached only for a value outside the enum.
    return "connection broken";
}

// At most m_chunk bytes go out per call, so a reader sees the data arrive in pieces; Closed is
// returned once it is used up, or when size or m_chunk is 0.
ReadStatus MemorySource::Read(char* buffer, std::size_t size, std::size_t& read) {
    read = std::min({size, m_chunk, m_data.size()});
    if (read == 0) return ReadStatus::Closed;
    std::memcpy(buffer, m_data.data(), read);
    m_data.remove_prefix(read);
    return ReadStatus::Ok;
}

// The piece points into m_buffer and stays valid only until the next call. It ends at the first
// LF, at maxBytes (capped to the buffer), or wherever the data ran out when the source stopped. In
// that last case it may be empty and carries the source's status. A read of 0 bytes with Ok simply
// loops again.
ReadStatus LineReader::NextPiece(std::string_view& piece, std::size_t maxBytes) {
    if (maxBytes > sizeof m_buffer) maxBytes = sizeof m_buffer;
    ReadStatus status = ReadStatus::Ok;
    for (;;) {
        const std::size_t available = m_end - m_begin;
        const std::size_t scan = available < maxBytes ? available : maxBytes;
        const void* lf = std::memchr(m_buffer + m_begin, '\n', scan);
        if (lf != nullptr || scan == maxBytes || status != ReadStatus::Ok) {
            const std::size_t count =
                lf != nullptr ? static_cast<const char*>(lf) - (m_buffer + m_begin) + 1 : scan;
            piece = std::string_view(m_buffer + m_begin, count);
            m_begin += count;
            return lf != nullptr || scan == maxBytes ? ReadStatus::Ok : status;
        }
        // The piece must stand in one run of the buffer: move what is left to its start.
        std::memmove(m_buffer, m_buffer + m_begin, available);
        m_begin = 0;
        m_end = available;
        std::size_t read = 0;
        status = m_source.Read(m_buffer + m_end, sizeof m_buffer - m_end, read);
        m_end += read;
    }
}

// Appends rather than replaces, so ReadLine can gather pieces.
ReadStatus LineReader::ReadPiece(std::string& line, std::size_t maxBytes) {
    std::string_view piece;
    const ReadStatus status = NextPiece(piece, maxBytes);
    line.append(piece);
    return status;
}

ReadStatus LineReader::ReadLine(std::string& line, std::size_t maxBytes) {
    // A server that never ends its line is broken; stop reading it after a while.
    constexpr std::size_t kGiveUp = 1 << 20;
    line.clear();
    // Only the first maxBytes of a long line are kept. The rest is read and dropped, except its
    // final LF, so the caller still gets a line that ends in LF. More than 1 MiB dropped gives
    // Failed.
    ReadStatus status = ReadPiece(line, maxBytes);
    std::string rest;
    for (std::size_t dropped = 0; status == ReadStatus::Ok && line.back() != '\n';) {
        rest.clear();
        status = ReadPiece(rest, maxBytes);
        dropped += rest.size();
        if (status == ReadStatus::Ok && rest.back() == '\n') line.push_back('\n');
        if (dropped > kGiveUp) return ReadStatus::Failed;
    }
    return status;
}

namespace {

using net::Deadline;
using net::Wait;

ReadStatus Failure(Wait wait) {
    return wait == Wait::Interrupted ? ReadStatus::Interrupted : ReadStatus::TimedOut;
}

// Truncates to tenths: 2500 gives "2.5 s", 30000 gives "30 s" and 1050 gives "1 s".
std::string Seconds(int ms) {
    int tenths = ms / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + " s";
}

// Connects one address; returns the socket or kNoSocket with the system's words in reason.
SocketHandle ConnectOne(const addrinfo* ai, Deadline deadline, std::string& reason) {
    const SocketHandle socket = net::OpenStreamSocket(*ai);
    if (socket == kNoSocket) {
        reason = net::ErrorText(net::LastError());
        return kNoSocket;
    }
    if (connect(socket, ai->ai_addr, static_cast<socklen_t>(ai->ai_addrlen)) == 0) return socket;
    int error = net::LastError();
    // A connect still in progress is finished by waiting until the socket is writable and then
    // reading SO_ERROR, which is 0 on success.
    if (net::ConnectInProgress(error)) {
        const Wait wait = net::WaitFor(socket, net::Direction::Writable, deadline);
        if (wait != Wait::Ready) {
            reason = wait == Wait::Interrupted
                         ? "cancelled"
                         : "no answer in " + Seconds(NetworkTimeouts().connectMs);
            net::CloseSocket(socket);
            return kNoSocket;
        }
        error = 0;
        socklen_t length = sizeof error;
        getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
        if (error == 0) return socket;
    }
    reason = net::ErrorText(error);
    net::CloseSocket(socket);
    return kNoSocket;
}

// Waits for what the TLS session needs; Ok when it may go on.
ReadStatus WaitForTls(SocketHandle socket, TlsNeed need, Deadline deadline,
                      bool interruptible = true) {
    Wait wait = Wait::Ready;
    switch (need) {
        case TlsNeed::Nothing:
            return ReadStatus::Ok;
        case TlsNeed::Readable:
            wait = net::WaitFor(socket, net::Direction::Readable, deadline, interruptible);
            break;
        case TlsNeed::Writable:
            wait = net::WaitFor(socket, net::Direction::Writable, deadline, interruptible);
            break;
        case TlsNeed::Closed:
            return ReadStatus::Closed;
        case TlsNeed::Failed:
            return ReadStatus::Failed;
    }
    return wait == Wait::Ready ? ReadStatus::Ok : Failure(wait);
}

}  // namespace

Connection::~Connection() {
    Close();
}

void Connection::Close() {
    // The TLS session goes first, while the socket it was made on is still open.
    m_tls.reset();
    if (m_socket != kNoSocket) net::CloseSocket(m_socket);
    m_socket = kNoSocket;
}

bool Connection::StartTls(std::string& reason) {
    if (m_socket == kNoSocket) {
        reason = "TLS not available (not connected)";
        return false;
    }
    // Every failure below closes the connection, so the caller must Open again before retrying.
    m_tls = TlsSession::Create(m_socket, m_address.host, reason);
    if (m_tls == nullptr) {
        Close();
        return false;
    }
    // One deadline covers the whole handshake, not each round of it.
    const Deadline deadline = WaitDeadline();
    for (;;) {
        const TlsNeed need = m_tls->Handshake();
        if (need == TlsNeed::Nothing) return true;
        const ReadStatus status = WaitForTls(m_socket, need, deadline);
        if (status == ReadStatus::Ok) continue;
        // A rejected certificate is reported ahead of the status, since that is what the user can
        // act on.
        if (m_tls->CertificateRejected())
            reason = m_tls->CertificateProblem();
        else if (status == ReadStatus::Failed)
            reason = "TLS handshake failed (" + m_tls->ErrorText() + ")";
        else if (status == ReadStatus::Interrupted)
            reason = "Cancelled (TLS handshake)";  // the words every cancelled call gives
        else
            reason = "TLS handshake: " + std::string(Describe(status));
        Close();
        return false;
    }
}

bool Connection::IsLoopback() const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (m_socket == kNoSocket ||
        getpeername(m_socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return false;
    if (peer.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
        return ntohl(v4->sin_addr.s_addr) >> 24 == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

bool Connection::Open(std::string_view server, std::string_view defaultPort, std::string& reason) {
    // Closing first lets one Connection be reused for a new server.
    Close();
    m_replyMs = NetworkTimeouts().replyMs;
    m_address = ParseServerAddress(server, defaultPort);
    const ServerAddress& address = m_address;
    if (address.host.empty()) {
        reason = "no server name";
        return false;
    }
    if (!net::Start()) {
        reason = "network not available";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &list) != 0) {
        reason = "name not resolved";
        return false;
    }
    // One deadline spans every address tried, so connectMs bounds the whole attempt. reason keeps
    // the last address's failure.
    auto deadline = net::After(NetworkTimeouts().connectMs);
    for (const addrinfo* ai = list; ai != nullptr && m_socket == kNoSocket; ai = ai->ai_next)
        m_socket = ConnectOne(ai, deadline, reason);
    freeaddrinfo(list);
    return m_socket != kNoSocket;
}

void Connection::StartStep(int ms) {
    // m_stepDeadline of 0 means no step deadline; WaitDeadline ignores it then.
    m_stepDeadline = net::After(ms);
}

// The earlier of now plus replyMs and the step deadline: with replyMs 60000 and a step ending in
// 10 s, a wait lasts at most 10 s.
Deadline Connection::WaitDeadline() const {
    Deadline deadline = net::After(m_replyMs);
    return m_stepDeadline != 0 && m_stepDeadline < deadline ? m_stepDeadline : deadline;
}

ReadStatus Connection::Read(char* buffer, std::size_t size, std::size_t& read) {
    read = 0;
    if (m_socket == kNoSocket) return ReadStatus::Failed;
    // The cancel check and the waits are interruptible only while m_readsInterruptible is set.
    if (m_readsInterruptible && net::Interrupted()) return ReadStatus::Interrupted;
    auto deadline = WaitDeadline();
    // With TLS this loop returns from inside and never falls through to the raw receive below; the
    // deadline is fixed for the whole call.
    while (m_tls != nullptr) {
        const TlsNeed need = m_tls->Read(buffer, size, read);
        if (need == TlsNeed::Nothing) return ReadStatus::Ok;
        const ReadStatus status = WaitForTls(m_socket, need, deadline, m_readsInterruptible);
        if (status != ReadStatus::Ok) return status;
    }
    for (;;) {
        const long n = net::ReceiveSome(m_socket, buffer, size);
        if (n > 0) {
            read = static_cast<std::size_t>(n);
            return ReadStatus::Ok;
        }
        if (n == 0) return ReadStatus::Closed;
        if (!net::TryAgain(net::LastError())) return ReadStatus::Failed;
        const Wait wait =
            net::WaitFor(m_socket, net::Direction::Readable, deadline, m_readsInterruptible);
        if (wait != Wait::Ready) return Failure(wait);
    }
}

// Unlike Read, a write is always interruptible. The deadline is renewed after each bit of
// progress, so only a stall as long as the wait deadline ends a slow transfer.
ReadStatus Connection::Write(std::string_view bytes) {
    if (m_socket == kNoSocket) return ReadStatus::Failed;
    if (net::Interrupted()) return ReadStatus::Interrupted;
    auto deadline = WaitDeadline();
    while (m_tls != nullptr && !bytes.empty()) {
        std::size_t written = 0;
        const TlsNeed need = m_tls->Write(bytes.data(), bytes.size(), written);
        if (need == TlsNeed::Nothing) {
            bytes.remove_prefix(written);
            deadline = WaitDeadline();
            continue;
        }
        const ReadStatus status = WaitForTls(m_socket, need, deadline);
        if (status != ReadStatus::Ok) return status;
    }
    while (!bytes.empty()) {
        const long n = net::SendSome(m_socket, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            deadline = WaitDeadline();
            continue;
        }
        // A send of 0 bytes is treated like a would-block error: wait until writable and try
        // again.
        if (n < 0 && !net::TryAgain(net::LastError())) return ReadStatus::Failed;
        const Wait wait = net::WaitFor(m_socket, net::Direction::Writable, deadline);
        if (wait != Wait::Ready) return Failure(wait);
    }
    return ReadStatus::Ok;
}

std::string Connection::LocalAddressLiteral() const {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    char text[INET6_ADDRSTRLEN] = "127.0.0.1";
    if (m_socket != kNoSocket &&
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        if (local.ss_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr, text,
                      sizeof text);
            return std::string("[IPv6:") + text + "]";
        }
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, text, sizeof text);
    }
    return std::string("[") + text + "]";
}

}  // namespace mail
