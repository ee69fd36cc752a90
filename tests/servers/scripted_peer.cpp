#include "scripted_peer.h"

#include <unistd.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace testservers {

namespace {

// kSliceMs sets how often a wait looks at the stop flag, and kPatienceMs bounds each single wait
// for data.
constexpr int kSliceMs = 50;
constexpr int kPatienceMs = 20000;

#ifdef _WIN32
constexpr int kNoSignal = 0;  // Windows raises no signal on a closed connection
void CloseSocket(PeerSocket socket) {
    closesocket(socket);
}
bool PollReadable(PeerSocket socket, int ms) {
    WSAPOLLFD p{socket, POLLRDNORM, 0};
    return WSAPoll(&p, 1, ms) > 0;
}
#else
constexpr int kNoSignal = MSG_NOSIGNAL;
void CloseSocket(PeerSocket socket) {
    close(socket);
}
bool PollReadable(PeerSocket socket, int ms) {
    pollfd p{socket, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}
#endif

// Waits for the socket to become readable in short slices, so that stop can end the wait.
bool WaitReadable(PeerSocket fd, const std::atomic<bool>& stop) {
    for (int waited = 0; waited < kPatienceMs && !stop; waited += kSliceMs) {
        if (PollReadable(fd, kSliceMs)) return true;
    }
    return false;
}

class PeerConnection {
public:
    PeerConnection(PeerSocket fd, const std::atomic<bool>& stop) : m_fd(fd), m_stop(stop) {}
    ~PeerConnection() { CloseSocket(m_fd); }

    // One line without its line end; false when the client closed or went quiet.
    bool ReadLine(std::string& line) {
        // Lines already buffered are served first. Only when no newline is pending does it wait
        // and read more, and bytes after the line are kept for the next call. For example, pending
        // "USER a\r\nPA" yields "USER a" and keeps "PA".
        for (;;) {
            std::size_t lf = m_pending.find('\n');
            if (lf != std::string::npos) {
                line = m_pending.substr(0, lf);
                // Only one trailing CR is removed, so a bare LF line end is accepted too.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                m_pending.erase(0, lf + 1);
                return true;
            }
            if (!WaitReadable(m_fd, m_stop)) return false;
            char buffer[4096];
            const long n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            m_pending.append(buffer, static_cast<std::size_t>(n));
        }
    }
    bool Send(const std::string& bytes) {
        // True only when send takes every byte in one call; a short send counts as failure and
        // ends the script.
        return send(m_fd, bytes.data(), static_cast<int>(bytes.size()), kNoSignal) ==
               static_cast<long>(bytes.size());
    }
    void WaitForClose() {
        // Reads and discards whatever the client sends until it closes, recv fails, or it stays
        // quiet for 20 s.
        char buffer[4096];
        while (WaitReadable(m_fd, m_stop) && recv(m_fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

private:
    PeerSocket m_fd;
    const std::atomic<bool>& m_stop;
    std::string m_pending;
};

}  // namespace

std::vector<ScriptedPeer::Step> ScriptedPeer::Pop3LoggedIn(const std::string& greeting,
                                                           const std::vector<int>& sizes,
                                                           const std::vector<std::string>& uids,
                                                           bool pipelining) {
    // Sizes {100, 250} give the STAT answer "+OK 2 350" and the LIST answer "+OK\r\n1 100\r\n2
    // 250\r\n.\r\n".
    int total = 0;
    std::string list = "+OK\r\n";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        total += sizes[i];
        list += std::to_string(i + 1) + " " + std::to_string(sizes[i]) + "\r\n";
    }
    // Each Send answers the command read by the Receive before it. CAPA is refused with -ERR only
    // when neither UIDL nor PIPELINING is offered. Otherwise the answer lists USER plus the
    // offered ones: uids without pipelining give "+OK\r\nUSER\r\nUIDL\r\n.\r\n".
    std::vector<Step> script{
        Send(greeting),
        Receive(),
        Send(uids.empty() && !pipelining
                 ? "-ERR unknown command\r\n"
                 : std::string("+OK\r\nUSER\r\n") + (uids.empty() ? "" : "UIDL\r\n") +
                       (pipelining ? "PIPELINING\r\n" : "") + ".\r\n"),  // CAPA
        Receive(),
        Send("+OK\r\n"),  // USER
        Receive(),
        Send("+OK\r\n"),  // PASS
        Receive(),
        Send("+OK " + std::to_string(sizes.size()) + " " + std::to_string(total) + "\r\n"),
        Receive(),
        Send(list + ".\r\n")};
    if (!uids.empty()) {
        std::string answer = "+OK\r\n";
        for (std::size_t i = 0; i < uids.size(); ++i)
            answer += std::to_string(i + 1) + " " + uids[i] + "\r\n";
        // The UIDL answer pairs message numbers counted from 1 with the given uids, in order.
        script.insert(script.end(), {Receive(), Send(answer + ".\r\n")});
    }
    return script;
}

ScriptedPeer::ScriptedPeer(std::vector<Step> script, int port) : m_script(std::move(script)) {
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);  // counted: one start for every peer
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
#else
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // A given port is bound as is, and port 0 lets the system choose; getsockname reads back the
    // port in use.
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    listen(m_listener, 4);
    m_thread = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    CloseSocket(m_listener);
#ifdef _WIN32
    WSACleanup();
#endif
}

std::string ScriptedPeer::server() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

const std::vector<std::string>& ScriptedPeer::Received() {
    // Joins without setting stop, so it blocks until the script ends or its waits run out. After
    // that the thread no longer writes m_received.
    if (m_thread.joinable()) m_thread.join();
    return m_received;
}

void ScriptedPeer::Serve() {
    // Waits for a connection to arrive. If none comes within 20 s, or stop is set, the script is
    // skipped and nothing is recorded.
    if (!WaitReadable(m_listener, m_stop)) return;
    // The connection object closes the accepted socket when Serve returns by any path.
    PeerConnection client(accept(m_listener, nullptr, nullptr), m_stop);
    for (const Step& step : m_script) {
        std::string line;
        switch (step.kind) {
            case Step::Send:
                // A failed send or read returns at once, so Received holds entries only for the
                // steps that were reached.
                if (!client.Send(step.text)) return;
                break;
            case Step::Receive:
                if (!client.ReadLine(line)) return;
                m_received.push_back(line);
                break;
            case Step::ReceiveData: {
                std::string data;
                while (client.ReadLine(line) && line != ".") data += line + "\r\n";
                m_received.push_back(data);
                break;
            }
            case Step::Silence:
                client.WaitForClose();
                return;
            // Returning here lets the connection object close the socket, whatever the client is
            // doing.
            case Step::Close:
                return;
            case Step::Pause:
                // Pause blocks the thread for the whole time without looking at the stop flag.
                usleep(step.ms * 1000);
                break;
            case Step::Endless:
                // Ends when the client closes (the send fails) or the test is over.
                for (int waited = 0; !m_stop && waited <= kPatienceMs && client.Send(step.text);
                     waited += step.ms)
                    usleep(step.ms * 1000);
                return;
        }
    }
}

}  // namespace testservers
