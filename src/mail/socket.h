// The system's sockets behind one small interface, POSIX and Winsock side by side in
// socket.cpp: non-blocking TCP sockets, waits with a deadline that an interruption ends at
// once, and errors in the same words on every system.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <string>

#include "mail/connection.h"

namespace mail::net {

using Deadline = long long;  // milliseconds on the monotonic clock

Deadline After(int ms);

// Starts the system's socket layer once (Winsock; Linux needs nothing). False when it
// cannot be used.
bool Start();

// After Start: a non-blocking stream socket for ai, not inherited by started programs, sending each
// command at once; kNoSocket with the error in LastError().
SocketHandle OpenStreamSocket(const addrinfo& ai);
void CloseSocket(SocketHandle socket);

// The error of the last failed socket call.
int LastError();
// A connect that goes on in the background.
bool ConnectInProgress(int error);
// A call that would have had to wait, or was interrupted by a signal: try again.
bool TryAgain(int error);
// The error's words as the system gives them ("Connection refused"); on Windows also for a
// security status (a negative HRESULT), in the user's language.
std::string ErrorText(int error);

// Send and receive on a connected socket: the count, 0 when the peer closed (receive), or
// -1 with LastError(). A write to a closed connection never raises a signal.
long SendSome(SocketHandle socket, const char* data, std::size_t size);
long ReceiveSome(SocketHandle socket, char* buffer, std::size_t size);

enum class Direction { Readable, Writable };
enum class Wait { Ready, TimedOut, Interrupted };

// Waits until the socket is ready, the deadline passes or, when interruptible,
// SetInterrupted(true) is called (also from another thread, while the wait is under way). A
// failed connection counts as ready: the following call reports its error.
Wait WaitFor(SocketHandle socket, Direction direction, Deadline deadline,
             bool interruptible = true);

// True while SetInterrupted(true) holds.
bool Interrupted();

}  // namespace mail::net
