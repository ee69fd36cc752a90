/*
 * Socket and process helpers that the server launchers share. A launcher uses FreePort to pick a
 * loopback port, WaitUntilGreeting to poll the started server until it speaks, and StopServer to
 * end and reap the child it forked.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "test_servers.h"

namespace testservers {

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets the system choose a port. getsockname then reads back
    // which one it chose, and closing the socket leaves that port free for the server.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

namespace {

// Connects and waits (at most a second) for the first bytes of a greeting.
bool Greets(int port, std::string_view greeting) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (ok) {
        pollfd p{fd, POLLIN, 0};
        // The buffer starts zeroed and recv fills at most 63 bytes, so the string_view ends where
        // the received bytes end. The greeting must arrive in that first read.
        char buffer[64] = "";
        ok = poll(&p, 1, 1000) > 0 && recv(fd, buffer, sizeof buffer - 1, 0) > 0 &&
             std::string_view(buffer).starts_with(greeting);
    }
    close(fd);
    return ok;
}

}  // namespace

bool WaitUntilGreeting(int port, std::string_view greeting, int timeoutMs) {
    // Only the 10 ms sleeps count towards timeoutMs, so an attempt that waits up to a second in
    // Greets makes the real wait longer.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (Greets(port, greeting)) return true;
        usleep(10000);
    }
    return false;
}

void StopServer(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace testservers
