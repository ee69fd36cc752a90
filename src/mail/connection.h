// A TCP connection to a mail server, optionally encrypted with TLS, with a time-out on every
// wait, and a line reader on top of any byte source (a socket here, memory in the fuzz target).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mail {

// A socket as the system names it: a descriptor on Linux, a Winsock SOCKET on Windows.
#ifdef _WIN32
using SocketHandle = std::uintptr_t;
#else
using SocketHandle = int;
#endif
constexpr SocketHandle kNoSocket = static_cast<SocketHandle>(-1);

class TlsSession;

// How long a call waits, in milliseconds, before it gives up on a dead server. Tests shorten
// them. (<chrono> cannot be used: its literals do not survive the Shift-JIS execution charset.)
struct Timeouts {
    int connectMs = 15000;
    int replyMs = 30000;
    // One whole step (a login, one message's transfer), however slowly the server trickles.
    int stepMs = 300000;
    // The final reply to a mail's data: RFC 5321 gives the server 10 minutes.
    int dataReplyMs = 600000;
};
Timeouts& NetworkTimeouts();

// While set, every wait of the library ends at once as Interrupted (another thread sets it to
// cancel a run; the run clears it before its next call).
void SetInterrupted(bool interrupted);

// "host" or "host:port"; an IPv6 address goes in brackets when a port follows ("[::1]:110").
struct ServerAddress {
    std::string host;
    std::string port;
};
ServerAddress ParseServerAddress(std::string_view server, std::string_view defaultPort);

enum class ReadStatus { Ok, Closed, TimedOut, Failed, Interrupted };

// Words for a failed read, for reasons shown to the user.
std::string_view Describe(ReadStatus status);

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes into buffer; sets read (0 only with a status other than Ok).
    virtual ReadStatus Read(char* buffer, std::size_t size, std::size_t& read) = 0;
};

// Bytes held in memory, handed out in reads of at most chunk bytes.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view data, std::size_t chunk = std::string_view::npos)
        : m_data(data), m_chunk(chunk) {}
    ReadStatus Read(char* buffer, std::size_t size, std::size_t& read) override;

private:
    std::string_view m_data;
    std::size_t m_chunk;
};

// Buffers a byte source and hands it out line by line.
class LineReader {
public:
    explicit LineReader(ByteSource& source) : m_source(source) {}

    // The next line, terminator included, as a view into the buffer that stays valid until
    // the next call. A line longer than maxBytes (at most the buffer's 64 KiB) comes out in
    // pieces of maxBytes; only the last piece ends in "\n". When the source ends or fails,
    // the bytes before that point come with its status.
    ReadStatus NextPiece(std::string_view& piece, std::size_t maxBytes);
    // The same, appended to line.
    ReadStatus ReadPiece(std::string& line, std::size_t maxBytes);
    // Reads one whole line into line (replacing it); bytes past maxBytes are dropped, so an
    // endless line from a broken server cannot fill the memory, and after a megabyte of them
    // the read fails.
    ReadStatus ReadLine(std::string& line, std::size_t maxBytes);
    // Drops what has been read ahead. Bytes a server sent before the TLS handshake must not
    // be taken as replies that came after it.
    void Discard() { m_begin = m_end = 0; }

private:
    ByteSource& m_source;
    char m_buffer[65536];
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

// A connected TCP socket. Every read and write waits at most the reply time-out, and never
// past the end of the current step. After StartTls, reads and writes go through TLS.
class Connection : public ByteSource {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() override;

    // Connects to server ("host" or "host:port"); on failure returns false and says why in
    // reason ("name not resolved", "Connection refused", "no answer in 15 s").
    bool Open(std::string_view server, std::string_view defaultPort, std::string& reason);
    bool IsOpen() const { return m_socket != kNoSocket; }
    void Close();

    // Encrypts the connection: TLS handshake, the certificate verified against the system's
    // trust store (on Linux OpenSSL's default one: SSL_CERT_FILE, SSL_CERT_DIR) and the host
    // name of Open. On failure the connection is closed and reason says why ("certificate not
    // trusted (...)").
    bool StartTls(std::string& reason);
    bool IsEncrypted() const { return m_tls != nullptr; }
    // True when the peer is this machine (127.0.0.0/8 or ::1).
    bool IsLoopback() const;
    // The port given in Open's server text, or its default port.
    const std::string& port() const { return m_address.port; }

    ReadStatus Read(char* buffer, std::size_t size, std::size_t& read) override;
    ReadStatus Write(std::string_view bytes);

    // Starts a step: from now on waits end ms from now at the latest.
    void StartStep(int ms = NetworkTimeouts().stepMs);
    // How long one read or write may wait (NetworkTimeouts().replyMs until changed).
    void SetReplyTimeout(int ms) { m_replyMs = ms; }
    // Whether SetInterrupted ends reads (true until changed). A read whose answer decides
    // what already happened (the reply to a mail's data) waits out its deadline instead.
    void SetReadsInterruptible(bool interruptible) { m_readsInterruptible = interruptible; }

    // The local address in the form an SMTP EHLO takes ("[127.0.0.1]", "[IPv6:::1]").
    std::string LocalAddressLiteral() const;

private:
    long long WaitDeadline() const;

    SocketHandle m_socket = kNoSocket;
    std::unique_ptr<TlsSession> m_tls;
    ServerAddress m_address;
    int m_replyMs = NetworkTimeouts().replyMs;
    long long m_stepDeadline = 0;  // 0: no step started
    bool m_readsInterruptible = true;
};

}  // namespace mail
