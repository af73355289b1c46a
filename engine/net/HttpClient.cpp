/*
 * Runs HTTP transfers without blocking, on one curl multi handle per client. Send checks a
 * request, sets up an easy handle and returns an HttpOperation; Poll, called by hand or from the
 * world's frame hook, lets curl work on ready sockets and due timers. Curl calls back into
 * HttpTransfer, which gathers headers and body and records why it stopped a transfer. Complete or
 * Abort then detaches the transfer from curl and fixes its final result, which the operation reads
 * from the shared HttpTransfer. That state has no lock, so a client and its operations must not be
 * used from several threads at once.
 */
#include "engine/net/HttpClient.h"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/net/Url.h"

namespace engine {

namespace {

constexpr long kMaxRedirects = 10;
constexpr long kDownloadBufferBytes = 512 * 1024;  // libcurl's largest receive buffer
constexpr std::int64_t kReservedBodyBytes = 64 * 1024 * 1024;

// Why one of our own callbacks stopped a transfer. Curl reports such a stop only as a general
// write or callback error, so Complete looks at this value before it looks at curl's code.
enum class LocalFailure { None, CapExceeded, FileWrite, OutOfMemory, RedirectRefused, Stalled };

// Curl's global set-up is not thread-safe in all its builds; call_once lets clients be created on
// several threads.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Line ends are stripped at the back only: curl hands over header lines with their CR LF, while
// the front can hold just blanks.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// A peer's header text as callers may log it: a stray CR, LF or NUL inside a line (curl splits on LF only)
// must not start a line of its own in a log.
std::string Printable(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    return out;
}

bool IsTokenChar(unsigned char c) {
    return std::isalnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Rejects an empty name and anything outside HTTP's token characters, so a space or colon cannot
// shift where the name ends on the wire.
bool IsValidHeaderName(std::string_view name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return IsTokenChar(c); });
}

// A CR or LF would start a new header line in the request, and a NUL would cut the line short,
// since curl takes it as a C string.
bool IsValidHeaderValue(std::string_view value) {
    return std::none_of(value.begin(), value.end(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Capital letters only: "PATCH" passes, "get" does not. Send compares methods by exact case and
// hands unfamiliar ones to curl as they are.
bool IsValidMethod(std::string_view method) {
    return !method.empty() &&
           std::all_of(method.begin(), method.end(), [](unsigned char c) { return c >= 'A' && c <= 'Z'; });
}

bool HasHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const HttpHeader& h) { return EqualsNoCase(h.name, name); });
}

// "scheme://host:port" as curl understands the URL, or nothing when curl cannot parse it.
std::optional<std::string> OriginOf(CURLU* url) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    std::optional<std::string> origin;
    // The default port is filled in, so an https URL without a port and one with ":443" give the
    // same origin. If a part is missing the chain stops and the result stays empty.
    if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = Lower(scheme) + "://" + Lower(host) + ":" + port;
    }
    // Pointers that were never filled are still null, which curl_free accepts, so one clean-up
    // serves each way out of the chain.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    return origin;
}

std::optional<std::string> OriginOf(const std::string& absoluteUrl) {
    CURLU* url = curl_url();
    std::optional<std::string> origin;
    if (url && curl_url_set(url, CURLUPART_URL, absoluteUrl.c_str(), 0) == CURLUE_OK) origin = OriginOf(url);
    curl_url_cleanup(url);
    return origin;
}

// Used only when no callback recorded a LocalFailure. Codes about handling the data on this side
// become DataProcessingError; the rest, such as a failed connect or a time-out, count as
// connection errors.
HttpResult Classify(CURLcode code) {
    switch (code) {
        case CURLE_OUT_OF_MEMORY:
        case CURLE_WRITE_ERROR:
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_BAD_CONTENT_ENCODING:
            return HttpResult::DataProcessingError;
        default:
            return HttpResult::ConnectionError;
    }
}

// The finer reason that goes with Classify's result; it reaches callers through
// HttpOperation::Outcome.
ErrorKind KindOf(CURLcode code) {
    switch (code) {
        case CURLE_OUT_OF_MEMORY:
        case CURLE_FILESIZE_EXCEEDED:
            return ErrorKind::TooLarge;
        case CURLE_WRITE_ERROR:
            return ErrorKind::Storage;
        case CURLE_ABORTED_BY_CALLBACK:
            return ErrorKind::Aborted;
        case CURLE_BAD_CONTENT_ENCODING:
            return ErrorKind::InvalidData;
        default:
            return ErrorKind::Connection;
    }
}

const HttpResponse& EmptyResponse() {
    static const HttpResponse empty;
    return empty;
}

}  // namespace

// All state of one request, shared by the HttpOperation and, while it runs, by the client's active
// map. Curl holds raw pointers to this object, its error buffer and the request body, so it must
// stay at one address and outlive the easy handle. Its destructor closes only the file; the easy
// handle and header list are freed by Detach, or by Send when set-up fails.
struct HttpTransfer {
    HttpRequest request;
    HttpResponse response;
    HttpClient::Impl* owner = nullptr;  // set while the transfer runs in the client's multi handle
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::FILE* file = nullptr;
    std::unique_ptr<char[]> fileBuffer;  // the file's: glibc ignores a buffer size given without a buffer
    std::optional<std::string> origin;   // checked against every redirect target
    long status = 0;                     // of the response whose headers are being read
    std::string statusLine;
    LocalFailure failure = LocalFailure::None;
    // The full URL of the refused target, masked by Complete before it goes into the error text.
    std::string refusedRedirect;
    bool done = false;
    ErrorKind errorKind = ErrorKind::None;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Stall watch: curl's own low-speed check averages over a window and reports a transfer that went
    // quiet after a burst several seconds late; this one counts from the last byte that moved.
    long stallSeconds = 0;
    std::chrono::steady_clock::time_point lastMoved = std::chrono::steady_clock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;

    HttpTransfer() = default;
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;
    ~HttpTransfer() { CloseFile(false); }  // before its buffer goes

    // Sets done last, after result, error and kind are in place. A successful result forces the
    // kind to None, whatever was passed.
    void Finish(HttpResult result, ErrorKind kind, std::string error) {
        response.result = result;
        response.error = std::move(error);
        errorKind = result == HttpResult::Success ? ErrorKind::None : kind;
        done = true;
    }

    // Keeps the old value when curl knows no length: it reports -1 then, for example for a chunked
    // body. Needs a live easy handle, so Complete calls it before Detach.
    void UpdateExpectedBytes() {
        curl_off_t length = -1;
        if (easy && curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length >= 0)
            response.expectedBytes = length;
    }

    // Closes the download file; removes it unless the transfer succeeded. False when closing failed.
    bool CloseFile(bool keep) {
        if (!file) return true;
        const bool closed = std::fclose(file) == 0;
        // Cleared at once, so a second call, such as the one from the destructor, does nothing and
        // cannot delete a finished download.
        file = nullptr;
        // A failed fclose can mean that buffered bytes never reached the disk, so the file goes
        // even when the caller wanted to keep it.
        if (!keep || !closed) {
            std::error_code ignored;
            std::filesystem::remove(request.downloadPath, ignored);
        }
        return closed;
    }

    // Compares the redirect target with the origin of the first request, not of the previous hop.
    // Scheme, host and port must all match, so a move from http to https on the same host is
    // refused too. If either origin cannot be worked out, the answer is no.
    bool RedirectAllowed(std::string_view location) {
        char* current = nullptr;
        // Curl owns this string; it is the URL of the hop whose headers are being read, the right
        // base for a relative Location.
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
        CURLU* url = curl_url();
        std::optional<std::string> target;
        std::string targetText(location);
        // Setting a URL on a handle that already holds one resolves it against the old: "/b" set
        // over a URL with path "/a" keeps the scheme and host and changes the path.
        if (url && current && curl_url_set(url, CURLUPART_URL, current, 0) == CURLUE_OK &&
            curl_url_set(url, CURLUPART_URL, targetText.c_str(), 0) == CURLUE_OK) {
            target = OriginOf(url);
            char* full = nullptr;
            if (curl_url_get(url, CURLUPART_URL, &full, 0) == CURLUE_OK) targetText = full;
            curl_free(full);
        }
        curl_url_cleanup(url);
        if (origin && target && *origin == *target) return true;
        refusedRedirect = targetText;
        return false;
    }

    // curl calls this while it drives the transfer, also when nothing arrives (its timers run each second).
    static int OnProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto* transfer = static_cast<HttpTransfer*>(self);
        const auto now = std::chrono::steady_clock::now();
        // A byte moved in either direction restarts the clock, so a slow but steady transfer never
        // trips this check. With stallSeconds at 30, a transfer last active at second 12 is
        // stopped by the first call at or after second 42.
        if (down != transfer->lastDown || up != transfer->lastUp) {
            transfer->lastDown = down;
            transfer->lastUp = up;
            transfer->lastMoved = now;
            return 0;
        }
        if (now - transfer->lastMoved < std::chrono::seconds(transfer->stallSeconds)) return 0;
        transfer->failure = LocalFailure::Stalled;
        // A non-zero return makes curl abort the transfer; Complete then finds Stalled and reports
        // it instead of curl's code.
        return 1;
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
        return static_cast<HttpTransfer*>(self)->ReadHeader(std::string_view(data, size * count));
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
        return static_cast<HttpTransfer*>(self)->WriteBody(data, size * count);
    }

    // Takes one header line per call. Returning anything but the full size tells curl to fail the
    // transfer, so lines that are merely skipped still return raw.size(). Exceptions are caught
    // here because they must not travel through curl's C code.
    std::size_t ReadHeader(std::string_view raw) {
        try {
            const std::string_view line = Trim(raw);
            if (line.starts_with("HTTP/")) {
                // A new response (interim 1xx or a redirect hop): only the last one's headers are kept.
                statusLine = std::string(line);
                // For "HTTP/1.1 404 Not Found" the space is at index 8, and indexes 9 to 11 build
                // 4, 40, 404. With no digits after the space the status stays 0.
                status = 0;
                const std::size_t space = line.find(' ');
                if (space != std::string_view::npos) {
                    // A status has three digits; a peer's longer run of digits must not overflow.
                    for (std::size_t i = space + 1; i < line.size() && i <= space + 3 &&
                                                    std::isdigit(static_cast<unsigned char>(line[i]));
                         ++i)
                        status = status * 10 + (line[i] - '0');
                }
                response.headers.clear();
                response.expectedBytes = -1;
                return raw.size();
            }
            // The blank line ends a header block, so curl can now know the length of the body.
            if (line.empty()) {
                UpdateExpectedBytes();
                return raw.size();
            }
            // An old-style folded line continues the previous header: "X: a" followed by " b"
            // gives the value "a b". With no header before it, the line is treated like any other.
            if ((raw.front() == ' ' || raw.front() == '\t') && !response.headers.empty()) {
                response.headers.back().value += " ";
                response.headers.back().value += Printable(line);
                return raw.size();
            }
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) return raw.size();
            HttpHeader header{Printable(Trim(line.substr(0, colon))),
                              Printable(Trim(line.substr(colon + 1)))};
            // Checked while the header arrives, because curl follows the redirect on its own once
            // the headers are complete; returning 0 here stops it before the next request goes
            // out.
            if (request.followRedirects && status >= 300 && status < 400 &&
                EqualsNoCase(header.name, "Location") && !RedirectAllowed(header.value)) {
                failure = LocalFailure::RedirectRefused;
                return 0;
            }
            response.headers.push_back(std::move(header));
            return raw.size();
        } catch (const std::bad_alloc&) {
            failure = LocalFailure::OutOfMemory;
            return 0;
        }
    }

    // Stores one piece of the body in the file or in memory. Returning a number other than size
    // makes curl fail the transfer, and failure tells Complete why.
    std::size_t WriteBody(const char* data, std::size_t size) {
        // Covers transfers that bring no header block, where the blank line in ReadHeader never
        // asked for the length.
        if (response.expectedBytes < 0) UpdateExpectedBytes();
        const std::uint64_t cap = request.maxResponseBytes;
        // A cap of 0 means no limit. With a cap of 100 and 90 bytes received, a piece of 20 makes
        // 110 and is dropped whole, while a piece of 10 still fits. An announced length above the
        // cap fails on the first piece, before anything is stored.
        if (cap != 0 &&
            (response.bytesReceived + size > cap ||
             (response.expectedBytes > 0 && static_cast<std::uint64_t>(response.expectedBytes) > cap))) {
            failure = LocalFailure::CapExceeded;
            return 0;
        }
        // Error bodies stay in memory so callers can report them; the file only ever gets a good body.
        if (file && status < 400) {
            if (std::fwrite(data, 1, size, file) != size) {
                failure = LocalFailure::FileWrite;
                return 0;
            }
            // Called only after the write was accepted. The view points into curl's buffer and is
            // valid only during the call, so a receiver that needs the bytes later must copy them.
            if (request.onDownloadBytes) request.onDownloadBytes(std::string_view(data, size));
        } else {
            try {
                // One allocation for a body of announced length, up to a bound: the length is the peer's
                // word.
                if (response.body.empty() && response.expectedBytes > 0)
                    response.body.reserve(static_cast<std::size_t>(
                        std::min<std::int64_t>(response.expectedBytes, kReservedBodyBytes)));
                response.body.append(data, size);
            } catch (const std::bad_alloc&) {
                failure = LocalFailure::OutOfMemory;
                return 0;
            }
        }
        // Counted only after the piece was stored, so Progress and the cap check do not include a
        // piece that failed.
        response.bytesReceived += size;
        return size;
    }
};

// Bridges curl's multi handle to epoll. Curl holds this object's address as callback data, so it
// lives on the heap and must not move while the multi handle exists.
struct HttpClient::Impl {
    CURLM* multi = nullptr;
    long stallSeconds = HttpClient::kDefaultStallSeconds;
    // curl tells us which sockets to watch and when its next timer is due; Poll then drives only the
    // sockets that are ready, so transfers that merely wait on a slow peer cost nothing per frame.
    int epollFd = -1;
    std::optional<std::chrono::steady_clock::time_point> timerDue;

    // Curl calls this when its interest in a socket changes; the epoll set mirrors that interest,
    // and Poll reads it.
    static int OnSocket(CURL*, curl_socket_t socket, int what, void* userp, void*) {
        auto* self = static_cast<Impl*>(userp);
        if (what == CURL_POLL_REMOVE) {
            epoll_ctl(self->epollFd, EPOLL_CTL_DEL, socket, nullptr);
            return 0;
        }
        epoll_event ev{};
        ev.data.fd = socket;
        if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) ev.events |= EPOLLIN;
        if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) ev.events |= EPOLLOUT;
        // Curl does not say here whether the socket is already watched, so changing it is tried
        // first and adding it is the fallback. This also covers a descriptor number reused after a
        // close, which had dropped out of the epoll set.
        if (epoll_ctl(self->epollFd, EPOLL_CTL_MOD, socket, &ev) != 0) {
            epoll_ctl(self->epollFd, EPOLL_CTL_ADD, socket, &ev);
        }
        return 0;
    }
    // Only notes the due time; Poll calls curl when it has passed, so timers are as fine as the
    // rate of polling. A negative value cancels the timer, and 0 makes it due at the next Poll.
    static int OnTimer(CURLM*, long timeoutMs, void* userp) {
        auto* self = static_cast<Impl*>(userp);
        if (timeoutMs < 0) {
            self->timerDue.reset();
        } else {
            self->timerDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        }
        return 0;
    }
    std::unordered_map<CURL*, std::shared_ptr<HttpTransfer>> active;

    // Takes the transfer out of the multi handle and frees its curl resources; keeps it alive for its handle.
    std::shared_ptr<HttpTransfer> Detach(HttpTransfer& transfer) {
        // The map may hold the last reference. The caller keeps this pointer while it goes on
        // using the transfer after the erase.
        std::shared_ptr<HttpTransfer> keep;
        if (auto it = active.find(transfer.easy); it != active.end()) {
            keep = it->second;
            active.erase(it);
        }
        // Curl wants the easy handle out of the multi handle before it is cleaned up, and the
        // header list must live until curl has stopped using it.
        curl_multi_remove_handle(multi, transfer.easy);
        curl_easy_cleanup(transfer.easy);
        curl_slist_free_all(transfer.headerList);
        transfer.easy = nullptr;
        transfer.headerList = nullptr;
        // With no owner left, a later HttpOperation::Abort cannot reach into a client that may be
        // gone.
        transfer.owner = nullptr;
        return keep;
    }

    // Ends a running transfer early. The part of a download written so far is deleted, but headers
    // and body already in the response stay readable.
    void Abort(HttpTransfer& transfer) {
        auto keep = Detach(transfer);
        transfer.CloseFile(false);
        transfer.Finish(HttpResult::ConnectionError, ErrorKind::Aborted, "Request aborted");
    }

    // Turns the end of a transfer into its final result. The order matters: first what only the
    // easy handle knows, then the choice of error, then Detach, and the file last, because closing
    // it can still turn a success into a failure.
    void Complete(HttpTransfer& transfer, CURLcode code) {
        long responseCode = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &responseCode);
        transfer.UpdateExpectedBytes();
        transfer.response.responseCode = responseCode;

        HttpResult result = HttpResult::Success;
        ErrorKind kind = ErrorKind::None;
        std::string error;
        // A failure recorded by our callbacks wins over curl's code, which would only say that a
        // callback stopped the transfer. The status code is judged last, when curl itself reports
        // no error: a 404 that arrived in full is a ProtocolError with its body kept.
        switch (transfer.failure) {
            case LocalFailure::CapExceeded:
                result = HttpResult::DataProcessingError;
                kind = ErrorKind::TooLarge;
                error = "Response exceeds the limit of " + std::to_string(transfer.request.maxResponseBytes) +
                        " bytes";
                break;
            case LocalFailure::FileWrite:
                result = HttpResult::DataProcessingError;
                kind = ErrorKind::Storage;
                error = "Cannot write download file: " + transfer.request.downloadPath;
                break;
            case LocalFailure::OutOfMemory:
                result = HttpResult::DataProcessingError;
                kind = ErrorKind::TooLarge;
                error = "Out of memory while reading the response";
                break;
            case LocalFailure::Stalled:
                result = HttpResult::ConnectionError;
                kind = ErrorKind::Connection;
                error = "Transfer stalled: no data for " + std::to_string(transfer.stallSeconds) + " s";
                break;
            case LocalFailure::RedirectRefused:
                result = HttpResult::ConnectionError;
                kind = ErrorKind::Connection;
                error = "Redirect to another origin refused: " + MaskSecrets(transfer.refusedRedirect);
                break;
            case LocalFailure::None:
                if (code != CURLE_OK) {
                    result = Classify(code);
                    kind = KindOf(code);
                    // The buffer holds curl's detailed message when there is one; an empty buffer
                    // falls back to the general text for the code. Both are masked, since curl may
                    // quote the URL.
                    error = MaskSecrets(transfer.errorBuffer[0] != '\0' ? transfer.errorBuffer
                                                                        : curl_easy_strerror(code));
                } else if (responseCode >= 400) {
                    result = HttpResult::ProtocolError;
                    kind = ErrorKind::Protocol;
                    error = transfer.statusLine.empty() ? "HTTP " + std::to_string(responseCode)
                                                        : MaskSecrets(transfer.statusLine);
                }
                break;
        }

        auto keep = Detach(transfer);
        // Large writes are buffered, so a full disk may show up only at fclose. An earlier failure
        // keeps its own message, even if closing fails as well.
        if (!transfer.CloseFile(result == HttpResult::Success) && result == HttpResult::Success) {
            result = HttpResult::DataProcessingError;
            kind = ErrorKind::Storage;
            error = "Cannot write download file: " + transfer.request.downloadPath;
        }
        transfer.Finish(result, kind, std::move(error));
    }
};

HttpOperation::HttpOperation(std::shared_ptr<HttpTransfer> transfer) : transfer_(std::move(transfer)) {}

HttpOperation::HttpOperation(HttpOperation&& other) noexcept : transfer_(std::move(other.transfer_)) {}

// The operation held so far is aborted first, since no handle would be left to watch it. The
// source ends up empty, so its destructor aborts nothing.
HttpOperation& HttpOperation::operator=(HttpOperation&& other) noexcept {
    if (this != &other) {
        Abort();
        transfer_ = std::move(other.transfer_);
    }
    return *this;
}

// Dropping the handle cancels a running request; keep the operation until IsDone if the result
// matters.
HttpOperation::~HttpOperation() {
    Abort();
}

bool HttpOperation::Valid() const {
    return transfer_ != nullptr;
}

// False for an empty handle, although Outcome reports such a handle as done.
bool HttpOperation::IsDone() const {
    return transfer_ && transfer_->done;
}

// Stays at 0 while the length is unknown or zero, then jumps to 1 when the transfer ends, also on
// failure. With 25 of 100 bytes received it gives 0.25; the upper bound covers a body longer than
// announced.
float HttpOperation::Progress() const {
    if (!transfer_) return 0.0f;
    if (transfer_->done) return 1.0f;
    const HttpResponse& r = transfer_->response;
    if (r.expectedBytes <= 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(r.bytesReceived) /
                                             static_cast<double>(r.expectedBytes)));
}

const HttpResponse& HttpOperation::Response() const {
    return transfer_ ? transfer_->response : EmptyResponse();
}

OperationResult HttpOperation::Outcome() const {
    OperationResult outcome;
    if (!transfer_) {
        // An empty handle counts as done, so a caller waiting on the outcome does not wait
        // forever.
        outcome.done = true;
        return outcome;
    }
    if (!transfer_->done) {
        outcome.progress = Progress();
        return outcome;
    }
    if (transfer_->response.result == HttpResult::Success) {
        outcome.Succeed();
    } else {
        outcome.Fail(transfer_->errorKind, transfer_->response.error);
    }
    return outcome;
}

// Does nothing on an empty or finished operation, so calling it twice is harmless and a result
// already set is never overwritten.
void HttpOperation::Abort() {
    if (!transfer_ || transfer_->done) return;
    if (transfer_->owner) {
        transfer_->owner->Abort(*transfer_);
    } else {
        transfer_->Finish(HttpResult::ConnectionError, ErrorKind::Aborted, "Request aborted");
    }
}

HttpClient::HttpClient(long stallSeconds) : impl_(std::make_unique<Impl>()) {
    InitCurlOnce();
    // Zero or a negative number keeps the default.
    if (stallSeconds > 0) impl_->stallSeconds = stallSeconds;
    impl_->multi = curl_multi_init();
    impl_->epollFd = epoll_create1(EPOLL_CLOEXEC);
    // Both handles are needed. If either failed, multi ends up null, and that is what Send tests
    // before it accepts a request.
    if (impl_->multi && impl_->epollFd >= 0) {
        // As browsers do: a few connections per host, reused, and the other transfers queue for them.
        curl_multi_setopt(impl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
        curl_multi_setopt(impl_->multi, CURLMOPT_SOCKETFUNCTION, &Impl::OnSocket);
        curl_multi_setopt(impl_->multi, CURLMOPT_SOCKETDATA, impl_.get());
        curl_multi_setopt(impl_->multi, CURLMOPT_TIMERFUNCTION, &Impl::OnTimer);
        curl_multi_setopt(impl_->multi, CURLMOPT_TIMERDATA, impl_.get());
    } else if (impl_->multi) {
        curl_multi_cleanup(impl_->multi);
        impl_->multi = nullptr;
    }
}

HttpClient::HttpClient(World& world) : HttpClient(Settings::Current(world).httpStallSeconds) {
    world_ = &world;
    // The hook captures this, so the client must stay at its address until the destructor removes
    // the hook.
    frameHook_ = world.AddHook(FramePhase::Sources, [this] { Poll(); });
}

HttpClient::~HttpClient() {
    if (world_) world_->RemoveHook(frameHook_);
    // Abort erases the entry from the map, so begin() is taken afresh each round. The aborted
    // operations are marked done and lose their owner, so handles that outlive the client stay
    // readable.
    while (!impl_->active.empty()) {
        auto transfer = impl_->active.begin()->second;
        impl_->Abort(*transfer);
    }
    // The multi handle goes before the epoll descriptor: curl may still report sockets to OnSocket
    // while it closes its connections.
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
    if (impl_->epollFd >= 0) ::close(impl_->epollFd);
}

// Always returns a valid operation. A request that cannot start comes back already done, with its
// error set, so callers handle it like a transfer that failed later. Checks run before curl
// resources are made, and the download file is opened only after the options were accepted, so a
// request refused before then leaves an existing file untouched.
HttpOperation HttpClient::Send(HttpRequest request) {
    auto transfer = std::make_shared<HttpTransfer>();
    // The request moves into the transfer before curl sees it, because curl keeps a pointer to the
    // body rather than a copy.
    transfer->request = std::move(request);
    HttpRequest& req = transfer->request;

    auto refuse = [&](HttpResult result, std::string error, ErrorKind kind = ErrorKind::Connection) {
        transfer->Finish(result, kind, std::move(error));
        return HttpOperation(transfer);
    };

    const auto url = Url::Parse(req.url);
    if (!url) return refuse(HttpResult::ConnectionError, "Malformed URL");
    if (!IsSchemeAllowed(req.url, req.allowedSchemes))
        return refuse(HttpResult::ConnectionError, "URL scheme \"" + url->scheme + "\" is not allowed");
    if (!IsValidMethod(req.method)) return refuse(HttpResult::ConnectionError, "Unsupported HTTP method");
    for (const auto& header : req.headers) {
        if (!IsValidHeaderName(header.name) || !IsValidHeaderValue(header.value))
            return refuse(HttpResult::ConnectionError, "Invalid request header");
    }
    if (!impl_->multi) return refuse(HttpResult::DataProcessingError, "HTTP client could not start");

    for (const auto& header : req.headers) {
        // "Name;" is curl's way to send a header with an empty value ("Name:" would remove it).
        const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        transfer->headerList = curl_slist_append(transfer->headerList, line.c_str());
    }
    if (!HasHeader(req.headers, "Expect"))
        transfer->headerList = curl_slist_append(transfer->headerList, "Expect:");
    // Only the caller's headers go out: no default "Accept: */*" either.
    if (!HasHeader(req.headers, "Accept"))
        transfer->headerList = curl_slist_append(transfer->headerList, "Accept:");
    // A raw body is not form data: keep curl from labelling it so when the caller gave no type.
    if (!HasHeader(req.headers, "Content-Type"))
        transfer->headerList = curl_slist_append(transfer->headerList, "Content-Type:");

    CURL* easy = curl_easy_init();
    if (!easy) {
        curl_slist_free_all(transfer->headerList);
        transfer->headerList = nullptr;
        return refuse(HttpResult::DataProcessingError, "HTTP client could not start");
    }
    transfer->easy = easy;

    bool ok = true;
    // After the first option that curl rejects, the rest are skipped; the one test of ok below
    // then covers them all.
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, req.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, url->scheme.c_str());
    set(CURLOPT_REDIR_PROTOCOLS_STR, url->scheme.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    set(CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(transfer.get()));
    set(CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(transfer.get()));
    set(CURLOPT_HTTPHEADER, transfer->headerList);
    // The request's own limit wins when positive, otherwise the client's applies. It also serves
    // as the connect time-out when the request gives none.
    transfer->stallSeconds = req.lowSpeedSeconds > 0 ? req.lowSpeedSeconds : impl_->stallSeconds;
    set(CURLOPT_CONNECTTIMEOUT,
        req.connectTimeoutSeconds > 0 ? req.connectTimeoutSeconds : transfer->stallSeconds);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &HttpTransfer::OnProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(transfer.get()));
    // An extra check for transfers that still move but too slowly; OnProgress catches only those
    // that stop altogether.
    if (req.lowSpeedBytesPerSecond > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, req.lowSpeedBytesPerSecond);
        set(CURLOPT_LOW_SPEED_TIME, transfer->stallSeconds);
    }
    // Downloads stream large bodies: bigger reads mean fewer system calls and callbacks per byte.
    if (!req.downloadPath.empty()) set(CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
    if (req.followRedirects) {
        // Remembered only when redirects are followed, since only RedirectAllowed reads it.
        transfer->origin = OriginOf(req.url);
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, kMaxRedirects);
    }

    // The size is given explicitly, since a body may contain NUL bytes and curl would otherwise
    // measure it as a C string.
    const auto setBody = [&] {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        set(CURLOPT_POSTFIELDS, req.body.data());
    };
    // A GET with a body falls through to the last branch, where the custom method keeps the word
    // GET while the body is attached.
    if (req.method == "GET" && req.body.empty()) {
        set(CURLOPT_HTTPGET, 1L);
    } else if (req.method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (req.method == "POST") {
        set(CURLOPT_POST, 1L);
        setBody();
    } else {
        set(CURLOPT_CUSTOMREQUEST, req.method.c_str());
        // An empty PUT still gets a body of length 0, whereas something like DELETE without a body
        // sends none.
        if (!req.body.empty() || req.method == "PUT") setBody();
    }

    // For failures before the multi handle has accepted the transfer; from then on Detach does
    // this work.
    auto release = [&] {
        curl_easy_cleanup(easy);
        curl_slist_free_all(transfer->headerList);
        transfer->easy = nullptr;
        transfer->headerList = nullptr;
    };
    if (!ok) {
        release();
        return refuse(HttpResult::ConnectionError,
                      "Request options not supported for scheme \"" + url->scheme + "\"");
    }

    if (!req.downloadPath.empty()) {
        // "wb" empties an existing file at once, and a failed transfer later removes it, so an
        // older download at this path does not survive a failure.
        transfer->file = std::fopen(req.downloadPath.c_str(), "wb");
        if (!transfer->file) {
            release();
            return refuse(HttpResult::DataProcessingError, "Cannot open download file: " + req.downloadPath,
                          ErrorKind::Storage);
        }
        // curl hands the body over 16 KiB at a time: gather it into large writes.
        transfer->fileBuffer = std::make_unique_for_overwrite<char[]>(kDownloadBufferBytes);
        // The buffer must be set before the first write to the stream, and it must outlive the
        // stream, which is why the transfer owns it.
        std::setvbuf(transfer->file, transfer->fileBuffer.get(), _IOFBF, kDownloadBufferBytes);
    }

    // Adding the handle makes curl ask for a timer through OnTimer; the transfer itself starts
    // with the next Poll.
    if (curl_multi_add_handle(impl_->multi, easy) != CURLM_OK) {
        release();
        transfer->CloseFile(false);
        return refuse(HttpResult::DataProcessingError, "HTTP client could not start the transfer");
    }
    // Set only once the multi handle has the transfer: from here on an abort must go through the
    // client, which detaches it first.
    transfer->owner = impl_.get();
    impl_->active.emplace(easy, transfer);
    return HttpOperation(transfer);
}

// Never blocks. It must be called again and again for transfers to advance, and operations become
// done only in here, in Abort or in a refused Send.
void HttpClient::Poll() {
    if (impl_->active.empty()) return;
    int running = 0;
    epoll_event events[64];
    // A time-out of 0 returns at once. At most 64 sockets are taken per call; others that are
    // ready are reported again next time, as the watch is level-triggered. On an error ready is -1
    // and the loop is skipped.
    const int ready = epoll_wait(impl_->epollFd, events, 64, 0);
    for (int i = 0; i < ready; ++i) {
        int flags = 0;
        if (events[i].events & EPOLLIN) flags |= CURL_CSELECT_IN;
        if (events[i].events & EPOLLOUT) flags |= CURL_CSELECT_OUT;
        // Epoll reports errors and hang-ups without being asked; passing them on lets curl notice
        // a dead connection.
        if (events[i].events & (EPOLLERR | EPOLLHUP)) flags |= CURL_CSELECT_ERR;
        curl_multi_socket_action(impl_->multi, events[i].data.fd, flags, &running);
    }
    // Timers: new transfers (curl asks for an immediate call), connect and stall time-outs, and transfers
    // without a socket (file://), which curl drives from its timer.
    if (impl_->timerDue && std::chrono::steady_clock::now() >= *impl_->timerDue) {
        // Cleared before the call, because curl may set its next timer from inside it; clearing
        // afterwards would lose that one.
        impl_->timerDue.reset();
        curl_multi_socket_action(impl_->multi, CURL_SOCKET_TIMEOUT, 0, &running);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(impl_->multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto it = impl_->active.find(message->easy_handle);
        if (it == impl_->active.end()) continue;
        // Copied out because the message becomes invalid once Complete removes the easy handle
        // from the multi handle.
        const CURLcode code = message->data.result;
        // A copy of the pointer, not a reference: Complete erases this map entry while it still
        // works on the transfer.
        auto transfer = it->second;
        impl_->Complete(*transfer, code);
    }
}

std::size_t HttpClient::ActiveCount() const {
    return impl_->active.size();
}

HttpRequest HttpFormPost(std::string url, std::string_view text) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    // The text is encoded whole, not as separate name and value pairs. As the Content-Type is set
    // above, Send does not suppress that header.
    request.body = UrlEncode(text, true);
    return request;
}

}  // namespace engine
