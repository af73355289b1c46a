#pragma once
// Secure WebSocket client ("wss://" only). Each socket runs its connection on its own I/O thread; open,
// message, error and close events are queued and handled on the main thread at the start of the next frame
// (the world drains them), so handlers may touch objects. The ready state is the main thread's view: it
// becomes Open when the open event is handled and Closed when the close event is. Send never waits: the text
// is handed to the I/O thread. TLS peers are verified against the system store plus, when the world's
// settings name one, an extra trusted certificate file; verification cannot be switched off.
// Error texts never carry the address's query (where keys travel).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class World;

enum class WebSocketState { Connecting, Open, Closing, Closed };
const char* ToString(WebSocketState state);

// Close codes of RFC 6455 by name, as handlers receive them.
enum class WebSocketCloseCode {
    NotSet = 0,
    Normal = 1000,
    Away = 1001,
    ProtocolError = 1002,
    UnsupportedData = 1003,
    Undefined = 1004,
    NoStatus = 1005,
    Abnormal = 1006,
    InvalidData = 1007,
    PolicyViolation = 1008,
    TooBig = 1009,
    MandatoryExtension = 1010,
    ServerError = 1011,
    TlsHandshakeFailure = 1015,
};
const char* ToString(WebSocketCloseCode code);

struct WebSocketOptions {
    std::string extraCaFile;                   // PEM file of a further trusted certificate; empty: none
    std::size_t maxMessageBytes = 16 << 20;    // larger incoming messages fail the connection
    double connectTimeoutSeconds = 15;         // resolve + TCP + TLS + upgrade
    std::size_t maxQueuedSendBytes = 8 << 20;  // a send beyond this backlog is refused
};

class WebSocket {
public:
    // Default options: the extra certificate file from the world's settings (voiceServiceCaFile).
    WebSocket(World& world, std::string url, std::vector<std::string> subProtocols = {});
    WebSocket(World& world, std::string url, std::vector<std::string> subProtocols, WebSocketOptions options);
    // Closes without waiting for the peer; pending events are dropped.
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    std::function<void()> OnOpen;
    std::function<void(const std::string& text)> OnMessage;
    std::function<void(const std::string& message)> OnError;
    std::function<void(WebSocketCloseCode code, const std::string& reason)> OnClose;

    // Starts connecting; a second call does nothing.
    void Connect();
    WebSocketState State() const;
    // Connected and not closing (the I/O thread's view).
    bool IsAlive() const;
    // Queues one text frame; false when the state is not Open or the backlog is full. The first refusal by
    // the backlog cap logs an error; the refusals after it are counted and reported by the next send that
    // goes through.
    bool SendText(std::string text);
    // Starts the closing handshake (or abandons the connect); the close event follows.
    void Close();

    struct Shared;

private:
    class Session;
    World& world_;
    std::string url_;
    WebSocketOptions options_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Session> session_;
    bool connectedOnce_ = false;
    std::size_t refusedSends_ = 0;  // by the backlog cap, since the last send that went through
};

}  // namespace engine
