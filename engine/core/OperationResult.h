#pragma once
// The outcome of an asynchronous operation: the one shape that content handles, HTTP operations, scene
// loads and texture downloads report through `Outcome()`. Callers branch on `errorKind`, never on the
// text: the text is for people (log lines, messages), and may change.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// None while unfinished (and for an operation that was never started or was released).
enum class OperationStatus : std::uint8_t { None, Succeeded, Failed };

enum class ErrorKind : std::uint8_t {
    None,
    InvalidKey,   // no asset or label of that key in the loaded catalogues
    WrongKind,    // the asset is of another kind than the one asked for
    Connection,   // refused before I/O, DNS, connect, TLS, time-out, dropped or stalled transfer
    Protocol,     // the server answered with an error status
    TooLarge,     // more bytes than allowed or than declared
    Integrity,    // the bytes differ from the declared size or SHA-256
    Storage,      // a local file or folder could not be made, written, read or moved
    InvalidData,  // bytes that do not parse or build (catalogue, scene, image, asset)
    Aborted,      // ended by its owner before it finished
    Gone,         // an object the operation needed was destroyed meanwhile
};

// "None", "InvalidKey", ...
std::string_view ToString(OperationStatus status);
std::string_view ToString(ErrorKind kind);

struct OperationResult {
    bool done = false;
    OperationStatus status = OperationStatus::None;
    float progress = 0;  // 0..1
    ErrorKind errorKind = ErrorKind::None;
    std::string error;  // empty unless failed

    bool succeeded() const { return status == OperationStatus::Succeeded; }
    bool failed() const { return status == OperationStatus::Failed; }

    void Succeed() {
        done = true;
        status = OperationStatus::Succeeded;
        progress = 1;
        errorKind = ErrorKind::None;
        error.clear();
    }
    void Fail(ErrorKind kind, std::string text) {
        done = true;
        status = OperationStatus::Failed;
        progress = 1;
        errorKind = kind;
        error = std::move(text);
    }
};

}  // namespace engine
