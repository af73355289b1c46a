#pragma once
// Base of everything with identity in the world: game objects, components and assets.
// Ownership lives elsewhere (the world owns objects, objects own components, the content catalogue owns
// assets); what every Object offers is a life token, so that weak references (`Ref<T>`) read as null once
// the object is destroyed. Main thread only: the token's count is not atomic on purpose.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace engine {

namespace detail {
struct LifeToken {
    std::uint32_t refs = 1;
    bool alive = true;
};
inline void Retain(LifeToken* t) {
    if (t) ++t->refs;
}
inline void Release(LifeToken* t) {
    if (t && --t->refs == 0) delete t;
}
}  // namespace detail

class Object {
public:
    Object();
    explicit Object(std::string name);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    // Virtual so that a game object's rename reaches its world's index of names.
    virtual void setName(std::string name) { name_ = std::move(name); }
    std::int64_t GetInstanceID() const { return instanceId_; }
    bool IsAlive() const { return token_->alive; }

    detail::LifeToken* lifeToken() const { return token_; }

protected:
    // Marks the object dead for every reference while its memory is still valid (destroy in progress).
    void MarkDead() { token_->alive = false; }

private:
    std::string name_;
    std::int64_t instanceId_;
    detail::LifeToken* token_;
};

// Type-erased weak reference; `Ref<T>` adds the typed view. Reads null after the target is destroyed.
class RefBase {
public:
    RefBase() = default;
    explicit RefBase(Object* obj) : ptr_(obj), token_(obj ? obj->lifeToken() : nullptr) {
        detail::Retain(token_);
    }
    RefBase(const RefBase& o) : ptr_(o.ptr_), token_(o.token_) { detail::Retain(token_); }
    RefBase(RefBase&& o) noexcept
        : ptr_(std::exchange(o.ptr_, nullptr)), token_(std::exchange(o.token_, nullptr)) {}
    RefBase& operator=(const RefBase& o) {
        if (this != &o) {
            detail::Retain(o.token_);
            detail::Release(token_);
            ptr_ = o.ptr_;
            token_ = o.token_;
        }
        return *this;
    }
    RefBase& operator=(RefBase&& o) noexcept {
        if (this != &o) {
            detail::Release(token_);
            ptr_ = std::exchange(o.ptr_, nullptr);
            token_ = std::exchange(o.token_, nullptr);
        }
        return *this;
    }
    ~RefBase() { detail::Release(token_); }

    Object* object() const { return token_ && token_->alive ? ptr_ : nullptr; }
    explicit operator bool() const { return object() != nullptr; }
    void reset() { *this = RefBase(); }
    // True when the reference was set to something, alive or not (a "missing" reference in the editor sense).
    bool wasAssigned() const { return token_ != nullptr; }

private:
    Object* ptr_ = nullptr;
    detail::LifeToken* token_ = nullptr;
};

template <class T>
class Ref : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* obj) : RefBase(obj) {}
    template <class U>
    requires std::is_base_of_v<T, U> Ref(const Ref<U>& o) : RefBase(o.get()) {}

    T* get() const { return static_cast<T*>(object()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
};

}  // namespace engine
