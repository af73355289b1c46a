#pragma once
// The feedback table of the reference service: one row per accepted feedback post. Opens its own
// connection to the service's SQLite file (or ":memory:"), so it sits beside the costume store without
// sharing its lock; SQLite serialises writers between the two. Thread-safe.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace costume {

struct FeedbackEntry {
    std::int64_t id = 0;
    std::string ipAddress;
    std::string rating;
    std::string message;
    std::string receivedAt;  // UTC, ISO 8601
};

class FeedbackStore {
public:
    // Creates the table when missing. Throws std::runtime_error when the file cannot be opened.
    explicit FeedbackStore(const std::string& path);
    ~FeedbackStore();
    FeedbackStore(const FeedbackStore&) = delete;
    FeedbackStore& operator=(const FeedbackStore&) = delete;

    // The new row's id; nothing when the write failed.
    std::optional<std::int64_t> Add(const std::string& ipAddress, const std::string& rating,
                                    const std::string& message);
    std::vector<FeedbackEntry> All() const;  // oldest first
    std::size_t Count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace costume
