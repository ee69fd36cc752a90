/*
 * Network helpers for tests that need a server reached through another address and a middlebox.
 * AddLoopbackAddress puts an extra address on lo. StlsStrippingRelay listens on that address and
 * forwards one connection to a loopback port from a background thread. The thread is the only
 * writer of the client lines. The destructor and ClientLines set the stop flag and join the thread
 * before the listener is closed or the lines are handed out.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "test_servers.h"

namespace testservers {

std::string AddLoopbackAddress(const std::string& address) {
    // stderr is discarded and the exit status ignored, so an address that is already present does
    // not disturb the test.
    const std::string command = "ip addr add " + address + "/32 dev lo 2>/dev/null";
    [[maybe_unused]] const int ignored = std::system(command.c_str());  // there already: fine
    return address;
}

StlsStrippingRelay::StlsStrippingRelay(const std::string& address, int targetPort)
    : m_address(address), m_targetPort(targetPort) {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &length);
    // Binding with port 0 lets the system choose; getsockname reads back the chosen port for
    // server().
    m_port = ntohs(local.sin_port);
    listen(m_listener, 4);
    // The thread starts last, once the listener is bound and listening.
    m_thread = std::thread([this] { Serve(); });
}

StlsStrippingRelay::~StlsStrippingRelay() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    close(m_listener);
}

std::string StlsStrippingRelay::server() const {
    return m_address + ":" + std::to_string(m_port);
}

const std::vector<std::string>& StlsStrippingRelay::ClientLines() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    return m_clientLines;
}

void StlsStrippingRelay::Serve() {
    pollfd waiting{m_listener, POLLIN, 0};
    int waited = 0;
    while (!m_stop && poll(&waiting, 1, 50) == 0) {
        // Waits up to 20 s in 50 ms slices for a client; setting m_stop ends the wait within one
        // slice.
        if ((waited += 50) > 20000) return;
    }
    if (m_stop) return;
    const int client = accept(m_listener, nullptr, nullptr);
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(static_cast<std::uint16_t>(m_targetPort));
    // If the target refuses the connection, both sockets are closed at once and nothing is
    // recorded.
    if (connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
        std::string fromServer, fromClient;
        pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        // idle grows only on empty 50 ms polls and is never reset, so 20 s of quiet in total ends
        // the relay.
        for (int idle = 0; !m_stop && idle < 20000;) {
            const int ready = poll(both, 2, 50);
            if (ready == 0) {
                idle += 50;
                continue;
            }
            char buffer[65536];
            // When both sides are readable, the client is read first; the server's bytes wait for
            // the next poll.
            const bool clientSide = both[0].revents != 0;
            const long n = recv(clientSide ? client : server, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            std::string& pending = clientSide ? fromClient : fromServer;
            pending.append(buffer, static_cast<std::size_t>(n));
            // Whole lines go on; the server's STLS capability never arrives.
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                // Partial lines stay in pending until their newline arrives. For example, server
                // bytes "+OK\r\nSTLS\r\n.\r\n" reach the client as "+OK\r\n.\r\n".
                std::string line = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                if (clientSide) {
                    // Lines are recorded without their trailing CR and LF but forwarded with them.
                    m_clientLines.push_back(line.substr(0, line.find_last_not_of("\r\n") + 1));
                    send(server, line.data(), line.size(), MSG_NOSIGNAL);
                } else if (line != "STLS\r\n") {
                    send(client, line.data(), line.size(), MSG_NOSIGNAL);
                }
            }
        }
    }
    close(server);
    close(client);
}

}  // namespace testservers
