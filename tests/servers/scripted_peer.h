// Scripted fault peers for the tests, on Linux and (under Wine) on Windows.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace testservers {

// A socket as the system names it (a Winsock SOCKET on Windows).
#ifdef _WIN32
using PeerSocket = std::uintptr_t;
#else
using PeerSocket = int;
#endif

// A tiny TCP server on 127.0.0.1 that serves one connection by a script, for the faults a
// real server will not produce. Every wait of the peer is bounded, so a test never hangs.
class ScriptedPeer {
public:
    struct Step {
        enum Kind { Send, Receive, ReceiveData, Silence, Close, Pause, Endless } kind;
        std::string text;
        int ms = 0;
    };
    // Sends bytes exactly as given (write the "\r\n" yourself).
    static Step Send(std::string bytes) { return {Step::Send, std::move(bytes)}; }
    // Reads one line from the client and records it (without its line end).
    static Step Receive() { return {Step::Receive, ""}; }
    // Reads lines up to the "." line of SMTP DATA and records them as one text.
    static Step ReceiveData() { return {Step::ReceiveData, ""}; }
    // Says nothing until the client gives up and closes (at most 20 s).
    static Step Silence() { return {Step::Silence, ""}; }
    // Closes the connection at once, whatever the client is doing.
    static Step Close() { return {Step::Close, ""}; }
    // Waits ms milliseconds before the next step.
    static Step Pause(int ms) { return {Step::Pause, "", ms}; }
    // Sends bytes again and again, every ms milliseconds, until the client closes (at most
    // 20 s): a transfer that never ends, fast (ms = 0) or trickling.
    static Step Endless(std::string bytes, int ms = 0) {
        return {Step::Endless, std::move(bytes), ms};
    }

    // A POP3 server without extensions up to the answer to LIST: greeting, CAPA refused,
    // USER and PASS accepted, STAT and LIST for messages of the given sizes. With uids, CAPA
    // offers UIDL and the script goes on to the answer to UIDL; with pipelining, CAPA offers
    // PIPELINING.
    static std::vector<Step> Pop3LoggedIn(const std::string& greeting,
                                          const std::vector<int>& sizes,
                                          const std::vector<std::string>& uids = {},
                                          bool pipelining = false);

    // Listens on the port given, or on one the system picks.
    explicit ScriptedPeer(std::vector<Step> script, int port = 0);
    ~ScriptedPeer();

    std::string server() const;  // "127.0.0.1:port"
    // Waits for the script to end and returns what the client sent, one entry per
    // Receive/ReceiveData step reached.
    const std::vector<std::string>& Received();

private:
    void Serve();
    std::atomic<bool> m_stop{false};
    std::vector<Step> m_script;
    std::vector<std::string> m_received;
    PeerSocket m_listener;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace testservers
