#pragma once
// Shared pieces of the costume service tests: a scratch folder, credentials and a loopback client.
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

namespace costume::test {

inline const std::string kToken = "test-user-token";
inline const std::string kKey = "test-secret-key";

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("costume-service-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline httplib::Headers Credentials(const std::string& token = kToken, const std::string& key = kKey) {
    return {{"Authorization", "Bearer " + token}, {"SecretKey", key}};
}

inline httplib::Client LoopbackClient(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2);
    client.set_read_timeout(5);
    client.set_write_timeout(5);
    return client;
}

// The reply's body as JSON; a discarded value when there is no reply or it is not JSON.
inline nlohmann::json JsonOf(const httplib::Result& result) {
    if (!result) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(result->body, nullptr, false);
}

}  // namespace costume::test
