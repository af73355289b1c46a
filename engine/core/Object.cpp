/*
 * Gives every object an id counted up from 1 and a life token that stays allocated after the
 * object until the last reference releases it.
 */
#include "engine/core/Object.h"

#include <atomic>

namespace engine {

namespace {
std::int64_t NextInstanceId() {
    static std::atomic<std::int64_t> next{0};
    return ++next;
}
}  // namespace

Object::Object() : instanceId_(NextInstanceId()), token_(new detail::LifeToken) {}
Object::Object(std::string name)
    : name_(std::move(name)), instanceId_(NextInstanceId()), token_(new detail::LifeToken) {}

Object::~Object() {
    token_->alive = false;
    detail::Release(token_);
}

}  // namespace engine
