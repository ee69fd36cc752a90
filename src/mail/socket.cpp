/*
 * Wraps POSIX sockets and Winsock behind one set of functions chosen at compile time: non-blocking
 * TCP sockets, single send and receive calls, error codes and their texts, and a wait with a
 * deadline. The deadline is milliseconds on a monotonic clock from After, and WaitFor turns it
 * back into a timeout through RemainingMs on every round. A process-wide atomic flag, set by
 * SetInterrupted from any thread, ends interruptible waits. Alongside it a wake-up handle is made
 * readable, an eventfd on Linux or a self-connected loopback UDP socket on Windows, so a wait
 * already blocked in poll or select returns at once.
 */
#include "mail/socket.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/system_text.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#endif

namespace mail {
namespace {

// Atomic because SetInterrupted may run on one thread while waits on others read it.
std::atomic<bool> gInterrupted{false};

}  // namespace

namespace net {

bool Interrupted() {
    return gInterrupted;
}

namespace {

int RemainingMs(Deadline deadline) {
    // Negative once the deadline has passed; clamped to 0 so that poll or select only checks and
    // returns.
    const long long left = deadline - After(0);
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

}  // namespace net

#ifdef _WIN32

namespace {

bool StartWinsock() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

// A UDP socket on the loopback, connected to itself: a datagram sent to it makes a select
// that is already waiting return. Readable while interrupted.
SOCKET WakeSocket() {
    // Made once on first use, as a function-local static; INVALID_SOCKET when any step fails, in
    // which case waits leave it out of their sets.
    static const SOCKET wake = [] {
        if (!net::Start()) return INVALID_SOCKET;
        SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        // Port 0 from the zeroed address lets the system choose a port, and getsockname reads it
        // back so the socket can connect to its own address.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        // Non-blocking so the drain loop in SetInterrupted stops when no datagram is left instead
        // of blocking.
        u_long nonBlocking = 1;
        if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            connect(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
            if (s != INVALID_SOCKET) closesocket(s);
            return INVALID_SOCKET;
        }
        return s;
    }();
    return wake;
}

}  // namespace

void SetInterrupted(bool interrupted) {
    // The flag is set before the wake-up is sent, so a wait woken by the datagram finds it set
    // when its loop checks.
    gInterrupted = interrupted;
    const SOCKET wake = WakeSocket();
    char byte = 0;
    if (interrupted) {
        send(wake, &byte, 1, 0);
    } else {
        // Every datagram left by earlier interruptions is read off until recv fails, so the socket
        // stops being readable.
        while (recv(wake, &byte, 1, 0) > 0) {
        }
    }
}

namespace net {

Deadline After(int ms) {
    return static_cast<Deadline>(GetTickCount64()) + ms;
}

bool Start() {
    static const bool started = StartWinsock();  // Winsock stays up until the end
    return started;
}

SocketHandle OpenStreamSocket(const addrinfo& ai) {
    // WSASocket with no flags for overlapped use: a plain socket, not inherited.
    const SOCKET s = WSASocketW(ai.ai_family, ai.ai_socktype, ai.ai_protocol, nullptr, 0,
                                WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return kNoSocket;
    u_long nonBlocking = 1;
    // The error is saved across closesocket and restored, so LastError still reports the
    // ioctlsocket failure.
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        const int error = WSAGetLastError();
        closesocket(s);
        WSASetLastError(error);
        return kNoSocket;
    }
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return s;
}

void CloseSocket(SocketHandle socket) {
    closesocket(socket);
}

int LastError() {
    return WSAGetLastError();
}

bool ConnectInProgress(int error) {
    return error == WSAEWOULDBLOCK;
}

bool TryAgain(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

std::string ErrorText(int error) {
    // Without the full stop, as the C library's texts on Linux.
    std::string words = WindowsErrorText(static_cast<unsigned long>(error));
    if (words.ends_with('.')) words.pop_back();
    if (!words.empty()) return words;
    // With no system text the number is printed instead: -1 becomes "error 0xFFFFFFFF", 10061
    // becomes "error 10061".
    char code[24];
    std::snprintf(code, sizeof code, error < 0 ? "error 0x%08X" : "error %u",
                  static_cast<unsigned>(error));
    return code;
}

long SendSome(SocketHandle socket, const char* data, std::size_t size) {
    // send and recv take an int length, so at most 1 << 30 bytes go per call; the count returned
    // tells the caller how much went.
    const int chunk = size < (1u << 30) ? static_cast<int>(size) : 1 << 30;
    return send(socket, data, chunk, 0);
}

long ReceiveSome(SocketHandle socket, char* buffer, std::size_t size) {
    const int chunk = size < (1u << 30) ? static_cast<int>(size) : 1 << 30;
    return recv(socket, buffer, chunk, 0);
}

Wait WaitFor(SocketHandle socket, Direction direction, Deadline deadline, bool interruptible) {
    const SOCKET wake = interruptible ? WakeSocket() : INVALID_SOCKET;
    for (;;) {
        if (interruptible && gInterrupted) return Wait::Interrupted;
        fd_set readable, writable, failed;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        if (direction == Direction::Readable) FD_SET(socket, &readable);
        if (direction == Direction::Writable) FD_SET(socket, &writable);
        FD_SET(socket, &failed);  // where a failed connect is reported
        if (wake != INVALID_SOCKET) FD_SET(wake, &readable);
        const int ms = RemainingMs(deadline);
        // 2500 ms left gives {2 s, 500000 µs}.
        timeval timeout{ms / 1000, ms % 1000 * 1000};
        // Winsock ignores the first argument.
        const int ready = select(0, &readable, &writable, &failed, &timeout);
        if (ready == 0) return Wait::TimedOut;
        if (ready < 0) return Wait::Ready;  // the following call reports the error
        if (FD_ISSET(socket, &readable) || FD_ISSET(socket, &writable) ||
            FD_ISSET(socket, &failed)) {
            return Wait::Ready;
        }
        // Only the wake-up: the interruption is checked above.
    }
}

}  // namespace net

#else

namespace {

// Readable while interrupted, so that a poll already waiting wakes at once.
int InterruptFd() {
    // Made once; the counter starts at 0, so the fd is readable only after a write, and
    // non-blocking so a read with nothing written returns at once.
    static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

}  // namespace

void SetInterrupted(bool interrupted) {
    gInterrupted = interrupted;
    std::uint64_t count = 1;
    if (interrupted) {
        // Adds 1 to the counter; any count above 0 keeps the fd readable.
        [[maybe_unused]] ssize_t n = write(InterruptFd(), &count, sizeof count);
    } else {
        // A read of an eventfd returns the whole count and resets it to 0, however many writes
        // came before.
        [[maybe_unused]] ssize_t n = read(InterruptFd(), &count, sizeof count);
    }
}

namespace net {

Deadline After(int ms) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 345678901 ns with ms 100 give 12000 + 345 + 100 = 12445.
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000 + ms;
}

bool Start() {
    return true;
}

SocketHandle OpenStreamSocket(const addrinfo& ai) {
    const int fd =
        socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0) return kNoSocket;
    // Commands are small and each waits for its reply: send them at once.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void CloseSocket(SocketHandle socket) {
    close(socket);
}

int LastError() {
    return errno;
}

bool ConnectInProgress(int error) {
    return error == EINPROGRESS;
}

bool TryAgain(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

std::string ErrorText(int error) {
    return ErrorNumberText(error);
}

long SendSome(SocketHandle socket, const char* data, std::size_t size) {
    // MSG_NOSIGNAL turns the SIGPIPE of a write to a closed connection into an EPIPE error.
    return send(socket, data, size, MSG_NOSIGNAL);
}

long ReceiveSome(SocketHandle socket, char* buffer, std::size_t size) {
    return recv(socket, buffer, size, 0);
}

Wait WaitFor(SocketHandle socket, Direction direction, Deadline deadline, bool interruptible) {
    const short events = direction == Direction::Readable ? POLLIN : POLLOUT;
    for (;;) {
        if (interruptible && gInterrupted) return Wait::Interrupted;
        // The second entry takes part only when interruptible, through the count passed to poll.
        pollfd p[2] = {{socket, events, 0}, {InterruptFd(), POLLIN, 0}};
        const int ready = poll(p, interruptible ? 2 : 1, RemainingMs(deadline));
        // poll also sets revents for errors and hangups it was not asked about, so a failed socket
        // counts as ready here.
        if (ready > 0 && p[0].revents == 0) continue;  // the interruption: checked above
        if (ready > 0) return Wait::Ready;
        if (ready == 0) return Wait::TimedOut;
        // EINTR from a signal loops; the timeout is computed again each round, so the deadline
        // still holds.
        if (errno != EINTR) return Wait::Ready;  // the following call reports the error
    }
}

}  // namespace net

#endif

}  // namespace mail
