#pragma once
// A key or token that must not leave the process in the clear. Record writers skip Secret fields, and
// there is deliberately no stream output or implicit conversion: using the value means calling Reveal().
#include <string>
#include <utility>

namespace engine::data {

class Secret {
public:
    Secret() = default;
    explicit Secret(std::string value) : value_(std::move(value)) {}

    const std::string& Reveal() const { return value_; }
    bool Empty() const { return value_.empty(); }
    bool operator==(const Secret&) const = default;

private:
    std::string value_;
};

}  // namespace engine::data
