#pragma once
// AsyncOperationHandle with a typed result. Object results (assets, game objects, scenes) are kept as
// weak references, so Result() reads null once the object is gone instead of dangling.
#include <any>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/content/AsyncOperationHandle.h"
#include "engine/core/Object.h"

namespace engine {

class Scene;

// The result of a scene load.
struct SceneInstance {
    Scene* scene = nullptr;
};

namespace detail {
// Out of line so that this header needs only a forward declaration of Scene.
Scene* SceneFromRef(const RefBase& ref);

template <class T>
struct IsObjectPointer : std::false_type {};
template <class U>
struct IsObjectPointer<U*> : std::bool_constant<std::is_base_of_v<Object, U>> {};

template <class T>
struct IsObjectPointerList : std::false_type {};
template <class U>
struct IsObjectPointerList<std::vector<U*>> : IsObjectPointer<U*> {};
}  // namespace detail

template <class T>
class AsyncHandle : public AsyncOperationHandle {
public:
    AsyncHandle() = default;
    explicit AsyncHandle(AsyncOperationHandle handle) : AsyncOperationHandle(std::move(handle)) {}

    // The value once the operation succeeded; T{} (null) before, on failure and after release.
    T Result() const {
        const std::any& value = ResultAny();
        if constexpr (detail::IsObjectPointer<T>::value) {
            const auto* ref = std::any_cast<RefBase>(&value);
            return ref ? dynamic_cast<T>(ref->object()) : nullptr;
        } else if constexpr (detail::IsObjectPointerList<T>::value) {
            T out;
            if (const auto* refs = std::any_cast<std::vector<RefBase>>(&value)) {
                for (const RefBase& ref : *refs) {
                    if (auto* item = dynamic_cast<typename T::value_type>(ref.object())) out.push_back(item);
                }
            }
            return out;
        } else if constexpr (std::is_same_v<T, SceneInstance>) {
            const auto* ref = std::any_cast<RefBase>(&value);
            return SceneInstance{ref ? detail::SceneFromRef(*ref) : nullptr};
        } else {
            const auto* typed = std::any_cast<T>(&value);
            return typed ? *typed : T{};
        }
    }

    void Completed(std::function<void(const AsyncHandle&)> callback) const {
        if (!callback) return;
        AsyncOperationHandle::Completed(
            [callback = std::move(callback)](const AsyncOperationHandle& h) { callback(AsyncHandle(h)); });
    }
};

}  // namespace engine
