#pragma once
// HTTP client on one libcurl multi handle, for the single main thread. Send() only sets a transfer up;
// Poll(), once a frame, moves every transfer on without waiting and is the only place an operation
// becomes done, so completions arrive between frames like every other asynchronous result.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/OperationResult.h"

namespace engine {

enum class HttpResult {
    InProgress,
    Success,
    ConnectionError,     // refused before I/O (URL, scheme, request shape), DNS, connect, TLS, timeouts,
                         // dropped transfers, redirects that leave the origin, aborted operations
    ProtocolError,       // the server answered with status 400 or above; code and body are kept
    DataProcessingError  // local failures: response over maxResponseBytes, download file not writable
};

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, DELETE, HEAD (other upper-case tokens are sent as given)
    std::string url;
    std::vector<HttpHeader> headers;  // sent in this order; an empty value is sent as an empty header
    std::string body;                 // raw bytes
    std::vector<std::string> allowedSchemes = {"http", "https"};  // others refused before any I/O
    bool followRedirects = false;        // when true, only to the same scheme+host+port
    std::uint64_t maxResponseBytes = 0;  // 0 = no cap; over the cap: cut off and fail (DataProcessingError)
    std::string downloadPath;            // when set, a successful body streams into this file
    // Download mode: sees each piece of a good body as it goes into the file (to hash it on the way, so
    // the bytes cross the disk once). Runs inside Poll, on the main thread.
    std::function<void(std::string_view piece)> onDownloadBytes;
    long connectTimeoutSeconds = 0;   // 0: the client's stall time
    long lowSpeedBytesPerSecond = 1;  // slower than this for lowSpeedSeconds: the transfer fails
    long lowSpeedSeconds = 0;  // stall time: no byte moved for this long fails the transfer; 0: the client's
};

// A POST of `text` as a form body: URL-encoded, with "Content-Type: application/x-www-form-urlencoded".
HttpRequest HttpFormPost(std::string url, std::string_view text);

struct HttpResponse {
    HttpResult result = HttpResult::InProgress;
    long responseCode = 0;            // 0 for file:// and when no response arrived
    std::vector<HttpHeader> headers;  // of the last response (after followed redirects)
    std::string body;                 // empty in download mode unless the status was 400 or above
    std::string error;                // empty on success; never holds header values or unmasked URLs
    std::uint64_t bytesReceived = 0;
    std::int64_t expectedBytes = -1;  // Content-Length, -1 when unknown
};

struct HttpTransfer;

// Move-only handle of one request. Destroying or aborting an unfinished one cancels its transfer.
class HttpOperation {
public:
    HttpOperation() = default;
    HttpOperation(HttpOperation&& other) noexcept;
    HttpOperation& operator=(HttpOperation&& other) noexcept;  // aborts the request this one held
    HttpOperation(const HttpOperation&) = delete;
    HttpOperation& operator=(const HttpOperation&) = delete;
    ~HttpOperation();

    bool Valid() const;
    bool IsDone() const;
    float Progress() const;  // 0..1 from Content-Length (0 while unknown), 1 once done
    const HttpResponse& Response() const;
    // Status, progress, error kind and text; an empty handle reads as done with status None.
    OperationResult Outcome() const;
    // Ends an unfinished request at once: done, ConnectionError "Request aborted", partial file removed.
    void Abort();

private:
    friend class HttpClient;
    explicit HttpOperation(std::shared_ptr<HttpTransfer> transfer);

    std::shared_ptr<HttpTransfer> transfer_;
};

class World;

// One per world (world.Service<HttpClient>()), which joins its frame: Poll runs in the source phase.
// A client made on its own is polled by whoever made it.
class HttpClient {
public:
    static constexpr long kDefaultStallSeconds = 15;
    // stallSeconds: how long a connect, or a transfer that moves no bytes, may take before it fails.
    explicit HttpClient(long stallSeconds = kDefaultStallSeconds);
    // The world's own: its stall time from the world's settings.
    explicit HttpClient(World& world);
    ~HttpClient();  // aborts every unfinished request; their handles stay readable
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Never does I/O. A request that cannot go out (bad URL or method, scheme not allowed, header with
    // line breaks, download file that cannot be opened) comes back already done.
    HttpOperation Send(HttpRequest request);
    // Once per frame on the main thread; never waits.
    void Poll();
    std::size_t ActiveCount() const;

private:
    friend class HttpOperation;
    friend struct HttpTransfer;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    World* world_ = nullptr;
    int frameHook_ = 0;
};

}  // namespace engine
