#pragma once
// The voice service's development TLS identity: a self-signed certificate for 127.0.0.1 and localhost with
// its private key, made at the first start in the data folder and reused afterwards. The certificate file
// is also what a client is told to trust (the module's voiceServiceCaFile).
#include <filesystem>
#include <string>

namespace voicesvc {

struct DevIdentity {
    std::filesystem::path certificateFile;  // PEM; the file clients trust
    std::filesystem::path keyFile;          // PEM, readable by the owner only
};

// Creates the pair under `dataFolder` when either file is missing; throws std::runtime_error on failure.
DevIdentity EnsureDevIdentity(const std::filesystem::path& dataFolder);

}  // namespace voicesvc
