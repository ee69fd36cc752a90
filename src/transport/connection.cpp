#include "transport/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace mail {

Timeouts& NetworkTimeouts() {
    static Timeouts timeouts;
    return timeouts;
}

namespace {

std::atomic<bool> gInterrupted{false};

// Readable while interrupted, so that a poll already waiting wakes at once.
int InterruptFd() {
    static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

}  // namespace

void SetInterrupted(bool interrupted) {
    gInterrupted = interrupted;
    std::uint64_t count = 1;
    if (interrupted) {
        [[maybe_unused]] ssize_t n = write(InterruptFd(), &count, sizeof count);
    } else {
        [[maybe_unused]] ssize_t n = read(InterruptFd(), &count, sizeof count);
    }
}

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
    return "connection broken";
}

ReadStatus MemorySource::Read(char* buffer, std::size_t size, std::size_t& read) {
    read = std::min({size, m_chunk, m_data.size()});
    if (read == 0) return ReadStatus::Closed;
    std::memcpy(buffer, m_data.data(), read);
    m_data.remove_prefix(read);
    return ReadStatus::Ok;
}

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

using Deadline = long long;  // milliseconds on the monotonic clock

Deadline After(int ms) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000 + ms;
}

int RemainingMs(Deadline deadline) {
    long long left = deadline - After(0);
    return left > 0 ? static_cast<int>(left) : 0;
}

enum class Wait { Ready, TimedOut, Interrupted };

// Waits until fd is ready for events, the deadline passes or the run is interrupted.
Wait WaitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        if (gInterrupted) return Wait::Interrupted;
        pollfd p[2] = {{fd, events, 0}, {InterruptFd(), POLLIN, 0}};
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

std::string Seconds(int ms) {
    int tenths = ms / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + " s";
}

// Connects one address; returns the socket or -1 with errno-style words in reason.
int ConnectOne(const addrinfo* ai, Deadline deadline, std::string& reason) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    // Commands are small and each waits for its reply: send them at once.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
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
        errno = error;
    }
    reason = std::strerror(errno);
    close(fd);
    return -1;
}

}  // namespace

Connection::~Connection() {
    Close();
}

void Connection::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

bool Connection::Open(std::string_view server, std::string_view defaultPort, std::string& reason) {
    Close();
    m_replyMs = NetworkTimeouts().replyMs;
    ServerAddress address = ParseServerAddress(server, defaultPort);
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
    auto deadline = After(NetworkTimeouts().connectMs);
    for (const addrinfo* ai = list; ai != nullptr && m_fd < 0; ai = ai->ai_next)
        m_fd = ConnectOne(ai, deadline, reason);
    freeaddrinfo(list);
    return m_fd >= 0;
}

void Connection::StartStep(int ms) {
    m_stepDeadline = After(ms);
}

Deadline Connection::WaitDeadline() const {
    Deadline deadline = After(m_replyMs);
    return m_stepDeadline != 0 && m_stepDeadline < deadline ? m_stepDeadline : deadline;
}

ReadStatus Connection::Read(char* buffer, std::size_t size, std::size_t& read) {
    read = 0;
    if (m_fd < 0) return ReadStatus::Failed;
    if (gInterrupted) return ReadStatus::Interrupted;
    auto deadline = WaitDeadline();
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

ReadStatus Connection::Write(std::string_view bytes) {
    if (m_fd < 0) return ReadStatus::Failed;
    if (gInterrupted) return ReadStatus::Interrupted;
    auto deadline = WaitDeadline();
    while (!bytes.empty()) {
        ssize_t n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            deadline = WaitDeadline();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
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
