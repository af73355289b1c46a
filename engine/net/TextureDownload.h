#pragma once
// Downloads a picture over HTTP and decodes it into a Texture2D. Only PNG and JPEG are accepted (by their
// magic bytes, whatever the server's content type says), the body is capped at kMaxBytes, and the image
// header is checked against kMaxDimension before any pixel is decoded. Move-only; destroying an
// unfinished download aborts its request. A frame task can `co_await` it (IsDone); decoding happens on
// the main thread when the finished request is first looked at.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/HttpClient.h"
#include "engine/render/Texture2D.h"

namespace engine {

class TextureDownload {
public:
    static constexpr std::uint64_t kMaxBytes = 10 * 1024 * 1024;
    static constexpr int kMaxDimension = 4096;

    TextureDownload() = default;  // not started: done, failed
    // Sends a GET for `url`; a URL whose scheme is not in `allowedSchemes` fails without any I/O.
    TextureDownload(HttpClient& http, std::string url, std::vector<std::string> allowedSchemes,
                    std::vector<HttpHeader> headers = {});
    TextureDownload(TextureDownload&&) noexcept = default;
    TextureDownload& operator=(TextureDownload&&) noexcept = default;

    bool IsDone() const;
    bool succeeded() const;
    // Why it failed: the request's error text, or what was wrong with the image; empty on success.
    const std::string& error() const;
    long responseCode() const;
    // Status, progress, error kind and text; a download never started reads as failed (Aborted).
    OperationResult Outcome() const;
    // The decoded texture (sRGB) once succeeded, owned by this download until taken; null otherwise.
    Texture2D* texture() const;
    std::unique_ptr<Texture2D> TakeTexture();
    void Abort();

private:
    void Finish() const;

    HttpOperation operation_;
    mutable bool finished_ = false;
    mutable std::string error_;
    mutable ErrorKind errorKind_ = ErrorKind::None;
    mutable std::unique_ptr<Texture2D> texture_;
};

}  // namespace engine
