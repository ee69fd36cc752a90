/*
 * Opens TCP connections to a server, can switch them to TLS, and reads and writes with deadlines
 * that a process-wide interrupt can cut short. Open resolves the host and port text and tries each
 * address within the connect timeout; StartTls then puts the socket under an SSL session through a
 * custom BIO and runs the handshake. Read and Write go through SSL once a session exists, and
 * through the raw non-blocking socket otherwise. Every wait runs through WaitFor, which polls the
 * socket together with an eventfd that SetInterrupted makes readable. LineReader sits above a
 * source's Read, such as MemorySource, and cuts its bytes into bounded lines.
 */
#include "transport/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace mail {

// One Timeouts object for the whole process; Open copies replyMs into the connection and reads
// connectMs for its connect deadline, so a change takes effect on the next Open.
Timeouts& NetworkTimeouts() {
    static Timeouts timeouts;
    return timeouts;
}

namespace {

// Read at the top of Read, Write and every WaitFor pass; SetInterrupted sets it together with the
// eventfd below.
std::atomic<bool> gInterrupted{false};

// Readable while interrupted, so that a poll already waiting wakes at once.
int InterruptFd() {
    // Created once. EFD_NONBLOCK lets the clearing read in SetInterrupted return at once when the
    // counter is already zero, instead of blocking.
    static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

}  // namespace

// Setting adds 1 to the eventfd counter, which makes it readable; clearing reads it, and a plain
// eventfd read takes the whole count and leaves zero, so two sets in a row are still undone by one
// clear.
void SetInterrupted(bool interrupted) {
    gInterrupted = interrupted;
    std::uint64_t count = 1;
    if (interrupted) {
        [[maybe_unused]] ssize_t n = write(InterruptFd(), &count, sizeof count);
    } else {
        [[maybe_unused]] ssize_t n = read(InterruptFd(), &count, sizeof count);
    }
}

// Splits "host:port" text, falling back to defaultPort. Traces: "[::1]:995" gives host "::1" and
// port "995"; "[::1]" gives "::1" with the default; "host:110" gives "host" and "110"; "fe80::1"
// stays whole as the host. A "[" with no "]" leaves the whole text, bracket included, as the host,
// and "host:" gives an empty port.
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

// The last return covers a value outside the listed cases.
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
    return "connection broken";
}

// Serves m_data in slices of at most m_chunk bytes, so a reader sees it arrive in pieces; returns
// Closed once the data is used up, and also at once when size or m_chunk is zero.
ReadStatus MemorySource::Read(char* buffer, std::size_t size, std::size_t& read) {
    read = std::min({size, m_chunk, m_data.size()});
    if (read == 0) return ReadStatus::Closed;
    std::memcpy(buffer, m_data.data(), read);
    m_data.remove_prefix(read);
    return ReadStatus::Ok;
}

// Returns a view into m_buffer up to and including the next LF, or maxBytes bytes when no LF comes
// within them, or whatever is left when the source stops with a non-Ok status, which is then
// returned. The view is valid only until the next call, which may move or refill the buffer.
// Example with maxBytes 5 and input "abcdefg\n": first "abcde" with Ok, then "fg\n".
ReadStatus LineReader::NextPiece(std::string_view& piece, std::size_t maxBytes) {
    // A piece has to fit in the buffer, so larger limits are cut to its size.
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
        // Here available < maxBytes <= buffer size, so after the move there is room for at least
        // one more byte.
        status = m_source.Read(m_buffer + m_end, sizeof m_buffer - m_end, read);
        m_end += read;
    }
}

// Copies the piece out, because the view dies with the next NextPiece call.
ReadStatus LineReader::ReadPiece(std::string& line, std::size_t maxBytes) {
    std::string_view piece;
    const ReadStatus status = NextPiece(piece, maxBytes);
    line.append(piece);
    return status;
}

// Keeps the first maxBytes of a line and reads past the rest up to its LF, so an overlong line is
// cut rather than split into several lines. Example: maxBytes 4 and "abcdefghij\n" give "abcd\n",
// with "efgh" and "ij\n" dropped. A non-Ok status on a later piece is returned with the cut line.
ReadStatus LineReader::ReadLine(std::string& line, std::size_t maxBytes) {
    // A server that never ends its line is broken; stop reading it after a while.
    constexpr std::size_t kGiveUp = 1 << 20;
    line.clear();
    ReadStatus status = ReadPiece(line, maxBytes);
    std::string rest;
    for (std::size_t dropped = 0; status == ReadStatus::Ok && line.back() != '\n';) {
        rest.clear();
        status = ReadPiece(rest, maxBytes);
        dropped += rest.size();
        // The dropped tail held the line end: restore it so callers still see a complete line.
        if (status == ReadStatus::Ok && rest.back() == '\n') line.push_back('\n');
        if (dropped > kGiveUp) return ReadStatus::Failed;
    }
    return status;
}

namespace {

using Deadline = long long;  // milliseconds on the monotonic clock

// Milliseconds since an arbitrary point on the monotonic clock, plus ms; After(0) is now.
// Wall-clock changes do not stretch or shorten waits.
Deadline After(int ms) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000 + ms;
}

// A passed deadline gives 0, so poll checks once and returns instead of getting a negative
// timeout, which would wait forever.
int RemainingMs(Deadline deadline) {
    long long left = deadline - After(0);
    return left > 0 ? static_cast<int>(left) : 0;
}

enum class Wait { Ready, TimedOut, Interrupted };

// Waits until fd is ready for events, the deadline passes or the run is interrupted.
Wait WaitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        // Checked on each pass, so a wake by the eventfd ends here as Interrupted.
        if (gInterrupted) return Wait::Interrupted;
        pollfd p[2] = {{fd, events, 0}, {InterruptFd(), POLLIN, 0}};
        // The timeout is recomputed from the deadline on each pass, so a retry after EINTR does
        // not extend the wait.
        int ready = poll(p, 2, RemainingMs(deadline));
        if (ready > 0 && p[0].revents == 0) continue;  // the interruption: checked above
        if (ready > 0) return Wait::Ready;
        if (ready == 0) return Wait::TimedOut;
        if (errno != EINTR) return Wait::Ready;  // the following call reports the error
    }
}

ReadStatus Failure(Wait wait) {
    return wait == Wait::Interrupted ? ReadStatus::Interrupted : ReadStatus::TimedOut;
}

// Truncates to tenths: 2500 gives "2.5 s", 30000 gives "30 s", 1999 gives "1.9 s".
std::string Seconds(int ms) {
    int tenths = ms / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + " s";
}

// Connects one address; returns the socket or -1 with errno-style words in reason.
int ConnectOne(const addrinfo* ai, Deadline deadline, std::string& reason) {
    // Non-blocking so that the connect can be bounded by the deadline.
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    // Commands are small and each waits for its reply: send them at once.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
    // The connect goes on in the background; once the socket is writable, SO_ERROR holds its
    // outcome.
    if (errno == EINPROGRESS) {
        Wait wait = WaitFor(fd, POLLOUT, deadline);
        if (wait != Wait::Ready) {
            reason = wait == Wait::Interrupted
                         ? "cancelled"
                         : "no answer in " + Seconds(NetworkTimeouts().connectMs);
            close(fd);
            return -1;
        }
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0) return fd;
        // Lets the shared strerror line below report the connect error.
        errno = error;
    }
    reason = std::strerror(errno);
    close(fd);
    return -1;
}

// TLS records go over the socket through these, so that a write to a closed connection
// fails with EPIPE instead of raising SIGPIPE, as the plain writes do.
int FromBio(BIO* bio) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

// On EAGAIN, EWOULDBLOCK or EINTR the retry flag makes SSL_get_error report WANT_WRITE, and
// WaitForTls then polls for writability before the SSL call is repeated.
int SocketBioWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n = send(FromBio(bio), data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

// Same pattern for reads, mapping to WANT_READ; a recv of 0 is passed through as end of stream.
int SocketBioRead(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n = recv(FromBio(bio), data, static_cast<std::size_t>(size), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

// Flush reports success since send keeps no buffer to drain; every other control command returns
// 0.
long SocketBioControl(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO* SocketBio(int fd) {
    static BIO_METHOD* const method = [] {
        // Built on first use and kept for the life of the process; BIO_get_new_index gives it a
        // type number of its own.
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "mail socket");
        BIO_meth_set_write(m, SocketBioWrite);
        BIO_meth_set_read(m, SocketBioRead);
        BIO_meth_set_ctrl(m, SocketBioControl);
        return m;
    }();
    BIO* bio = BIO_new(method);
    if (bio == nullptr) return nullptr;
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    // Marks the BIO ready; OpenSSL refuses to read or write through an uninitialised BIO.
    BIO_set_init(bio, 1);
    return bio;
}

bool IsAddressLiteral(const std::string& host) {
    in6_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// OpenSSL's words for the failure it queued last.
std::string TlsErrorText() {
    unsigned long code = ERR_get_error();
    // Clears whatever else is queued, so later error reads start empty.
    ERR_clear_error();
    const char* text = code != 0 ? ERR_reason_error_string(code) : nullptr;
    return text != nullptr ? text : "protocol error";
}

// Tells a name mismatch apart from a certificate chain that fails to verify.
std::string VerifyFailure(long result, const std::string& host) {
    if (result == X509_V_ERR_HOSTNAME_MISMATCH || result == X509_V_ERR_IP_ADDRESS_MISMATCH)
        return "certificate not valid for " + host;
    return std::string("certificate not trusted (") + X509_verify_cert_error_string(result) + ")";
}

SSL* NewTlsSession(const std::string& host) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(context);  // honours SSL_CERT_FILE and SSL_CERT_DIR
    // With no callback, a certificate that fails verification aborts the handshake.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // A server that closes without a TLS goodbye has closed the connection, nothing worse.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL* ssl = SSL_new(context);
    SSL_CTX_free(context);  // the session keeps its own reference
    if (ssl == nullptr) return nullptr;
    // An IP literal is checked against the certificate's IP addresses and sent without SNI, which
    // carries only host names; a name gets both SNI and a host name check.
    if (IsAddressLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, host.c_str());
        SSL_set1_host(ssl, host.c_str());
    }
    return ssl;
}

}  // namespace

Connection::~Connection() {
    Close();
}

void Connection::Close() {
    if (m_ssl != nullptr) {
        // A close_notify is only sent after a finished handshake.
        if (SSL_is_init_finished(m_ssl)) SSL_shutdown(m_ssl);  // one try, never waits
        // SSL_free also frees the socket BIO handed over in StartTls.
        SSL_free(m_ssl);
        m_ssl = nullptr;
        ERR_clear_error();
    }
    // Resetting both handles makes a repeated call, such as the one in the destructor, do nothing.
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

// Turns a failed SSL call into a wait: Ok means the socket is ready and the same SSL call should
// be repeated. SSL_read and SSL_write can each want either direction, so both are waited on here.
// ZERO_RETURN, the server's TLS close, becomes Closed; any other error is Failed.
ReadStatus Connection::WaitForTls(int result, Deadline deadline) {
    Wait wait = Wait::Ready;
    switch (SSL_get_error(m_ssl, result)) {
        case SSL_ERROR_WANT_READ:
            wait = WaitFor(m_fd, POLLIN, deadline);
            break;
        case SSL_ERROR_WANT_WRITE:
            wait = WaitFor(m_fd, POLLOUT, deadline);
            break;
        case SSL_ERROR_ZERO_RETURN:
            return ReadStatus::Closed;
        default:
            return ReadStatus::Failed;
    }
    return wait == Wait::Ready ? ReadStatus::Ok : Failure(wait);
}

// Needs a socket from Open. On any failure the connection is closed and reason is filled, so Read
// and Write fail until the next Open.
bool Connection::StartTls(std::string& reason) {
    ERR_clear_error();
    BIO* bio = m_fd >= 0 ? SocketBio(m_fd) : nullptr;
    m_ssl = bio != nullptr ? NewTlsSession(m_address.host) : nullptr;
    if (m_ssl == nullptr) {
        // Reached only before SSL_set_bio, while the BIO is still ours to free.
        BIO_free(bio);
        reason = "TLS not available (" + TlsErrorText() + ")";
        Close();
        return false;
    }
    // One BIO serves both directions; from here the SSL object owns it.
    SSL_set_bio(m_ssl, bio, bio);
    // One deadline covers the whole handshake, not each round trip.
    const Deadline deadline = WaitDeadline();
    for (;;) {
        ERR_clear_error();
        const int result = SSL_connect(m_ssl);
        if (result == 1) return true;
        // Read before the error handling so that a rejected certificate is reported as such rather
        // than as a generic handshake failure.
        const long verified = SSL_get_verify_result(m_ssl);
        const ReadStatus status = WaitForTls(result, deadline);
        if (status == ReadStatus::Ok) continue;
        if (verified != X509_V_OK)
            reason = VerifyFailure(verified, m_address.host);
        else if (status == ReadStatus::Failed)
            reason = "TLS handshake failed (" + TlsErrorText() + ")";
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
    if (m_fd < 0 || getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return false;
    if (peer.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
        return ntohl(v4->sin_addr.s_addr) >> 24 == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
        // Byte 12 is the first byte of the embedded IPv4 address.
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

// Resolves the server text and tries each returned address in order until one connects; reason
// keeps the error of the last address tried.
bool Connection::Open(std::string_view server, std::string_view defaultPort, std::string& reason) {
    // A reopen drops any previous socket and TLS session first.
    Close();
    m_replyMs = NetworkTimeouts().replyMs;
    m_address = ParseServerAddress(server, defaultPort);
    const ServerAddress& address = m_address;
    if (address.host.empty()) {
        reason = "no server name";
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
    // One deadline for all addresses: if the first uses the whole connect time, the rest poll with
    // a zero timeout.
    auto deadline = After(NetworkTimeouts().connectMs);
    for (const addrinfo* ai = list; ai != nullptr && m_fd < 0; ai = ai->ai_next)
        m_fd = ConnectOne(ai, deadline, reason);
    freeaddrinfo(list);
    return m_fd >= 0;
}

// Sets an outer limit across several calls; it never lengthens a wait, only cuts it short.
void Connection::StartStep(int ms) {
    m_stepDeadline = After(ms);
}

// The earlier of the reply timeout from now and the step deadline, 0 meaning no step is set.
// Example: replyMs 30000 and a step ending in 5000 ms give now plus 5000.
Deadline Connection::WaitDeadline() const {
    Deadline deadline = After(m_replyMs);
    return m_stepDeadline != 0 && m_stepDeadline < deadline ? m_stepDeadline : deadline;
}

ReadStatus Connection::Read(char* buffer, std::size_t size, std::size_t& read) {
    read = 0;
    if (m_fd < 0) return ReadStatus::Failed;
    if (gInterrupted) return ReadStatus::Interrupted;
    // Fixed for the whole call, so every wait inside shares it.
    auto deadline = WaitDeadline();
    // Once TLS is on, this loop leaves only by returning, so the plain recv below serves
    // unencrypted connections only.
    while (m_ssl != nullptr) {
        ERR_clear_error();  // SSL_get_error reads the queue
        // SSL_read takes an int length, so larger buffers are capped at INT_MAX.
        const int n = SSL_read(m_ssl, buffer, static_cast<int>(size < INT_MAX ? size : INT_MAX));
        if (n > 0) {
            read = static_cast<std::size_t>(n);
            return ReadStatus::Ok;
        }
        const ReadStatus status = WaitForTls(n, deadline);
        if (status != ReadStatus::Ok) return status;
    }
    for (;;) {
        ssize_t n = recv(m_fd, buffer, size, 0);
        if (n > 0) {
            read = static_cast<std::size_t>(n);
            return ReadStatus::Ok;
        }
        if (n == 0) return ReadStatus::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return ReadStatus::Failed;
        Wait wait = WaitFor(m_fd, POLLIN, deadline);
        if (wait != Wait::Ready) return Failure(wait);
    }
}

// Sends all of bytes or fails; partial writes resume where they stopped.
ReadStatus Connection::Write(std::string_view bytes) {
    if (m_fd < 0) return ReadStatus::Failed;
    if (gInterrupted) return ReadStatus::Interrupted;
    auto deadline = WaitDeadline();
    while (m_ssl != nullptr && !bytes.empty()) {
        const std::size_t size = bytes.size() < INT_MAX ? bytes.size() : INT_MAX;
        ERR_clear_error();
        const int n = SSL_write(m_ssl, bytes.data(), static_cast<int>(size));
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            // Renewed after each bit of progress, so a slow server that keeps taking data gets a
            // fresh limit per chunk.
            deadline = WaitDeadline();
            continue;
        }
        const ReadStatus status = WaitForTls(n, deadline);
        if (status != ReadStatus::Ok) return status;
    }
    while (!bytes.empty()) {
        ssize_t n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            deadline = WaitDeadline();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Any error other than a full send buffer fails; a full buffer, or a send of 0, waits for
        // room.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return ReadStatus::Failed;
        Wait wait = WaitFor(m_fd, POLLOUT, deadline);
        if (wait != Wait::Ready) return Failure(wait);
    }
    return ReadStatus::Ok;
}

std::string Connection::LocalAddressLiteral() const {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    char text[INET6_ADDRSTRLEN] = "127.0.0.1";
    if (m_fd >= 0 && getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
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
