/*
 * Turns one HTTP GET into a decoded texture. IsDone() is the gate: the first call that finds the
 * request complete runs Finish(), which stores either the texture or the error in mutable fields,
 * so even a const getter such as texture() or Outcome() may be the one that spends the decoding
 * time.
 */
#include "engine/net/TextureDownload.h"

namespace engine {

TextureDownload::TextureDownload(HttpClient& http, std::string url, std::vector<std::string> allowedSchemes,
                                 std::vector<HttpHeader> headers) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.allowedSchemes = std::move(allowedSchemes);
    request.maxResponseBytes = kMaxBytes;
    operation_ = http.Send(std::move(request));
}

bool TextureDownload::IsDone() const {
    if (!operation_.Valid()) return true;
    if (!operation_.IsDone()) return false;
    Finish();
    return true;
}

void TextureDownload::Finish() const {
    // Without this, every later IsDone() would decode the body again, even after TakeTexture() had
    // handed the texture over.
    if (finished_) return;
    finished_ = true;
    const HttpResponse& response = operation_.Response();
    if (response.result != HttpResult::Success) {
        // Must not stay empty: succeeded() takes an empty error_ as success.
        error_ = response.error.empty() ? "Download failed" : response.error;
        errorKind_ = operation_.Outcome().errorKind;
        return;
    }
    texture_ = Texture2D::Decode(response.body, error_, kMaxDimension);
    if (!texture_) errorKind_ = ErrorKind::InvalidData;
}

bool TextureDownload::succeeded() const {
    return IsDone() && operation_.Valid() && error_.empty() && finished_;
}

const std::string& TextureDownload::error() const {
    static const std::string notStarted = "Download not started";
    if (!operation_.Valid()) return notStarted;
    // Called for its effect: it fills error_ when the request has just completed.
    IsDone();
    return error_;
}

long TextureDownload::responseCode() const {
    return operation_.Valid() ? operation_.Response().responseCode : 0;
}

OperationResult TextureDownload::Outcome() const {
    OperationResult outcome;
    if (!operation_.Valid()) {
        outcome.Fail(ErrorKind::Aborted, error());
    } else if (!IsDone()) {
        outcome.progress = operation_.Progress();
    } else if (succeeded()) {
        outcome.Succeed();
    } else {
        outcome.Fail(errorKind_, error_);
    }
    return outcome;
}

Texture2D* TextureDownload::texture() const {
    return IsDone() ? texture_.get() : nullptr;
}

std::unique_ptr<Texture2D> TextureDownload::TakeTexture() {
    return IsDone() ? std::move(texture_) : nullptr;
}

void TextureDownload::Abort() {
    if (operation_.Valid()) operation_.Abort();
}

}  // namespace engine
