/*
 * Looks up run-time type data and copies field values by it. Types form a chain through their base
 * pointers, and the searches climb it from the most derived type, while AllFields lists it from
 * the root down. The name registry is filled during static initialisation and read afterwards by
 * name. CopyFieldValue works on untyped addresses, such as those FieldDesc::Get returns, and calls
 * itself for list elements.
 */
#include "engine/core/ComponentType.h"

#include <cstring>
#include <map>
#include <mutex>

#include "engine/core/Component.h"

namespace engine {

namespace {
// A function-local map exists from its first use, so registrations from other translation units
// work in whatever order their statics are initialised. The transparent std::less<> lets Find
// search by string_view without building a string.
std::map<std::string, const ComponentType*, std::less<>>& Registry() {
    static std::map<std::string, const ComponentType*, std::less<>> registry;
    return registry;
}
}  // namespace

// Compares addresses, not names, so it relies on one ComponentType object per type. A type counts
// as being itself.
bool ComponentType::IsA(const ComponentType& other) const {
    for (const ComponentType* t = this; t; t = t->base) {
        if (t == &other) return true;
    }
    return false;
}

// The most derived declaration wins when a base has a field of the same name.
const FieldDesc* ComponentType::FindField(std::string_view fieldName) const {
    for (const ComponentType* t = this; t; t = t->base) {
        for (const auto& f : t->fields) {
            if (f.name == fieldName) return &f;
        }
    }
    return nullptr;
}

const MethodDesc* ComponentType::FindMethod(std::string_view methodName) const {
    for (const ComponentType* t = this; t; t = t->base) {
        // Skips building the std::string key for types that declare no methods.
        if (!t->methods.empty()) {
            auto it = t->methods.find(std::string(methodName));
            if (it != t->methods.end()) return &it->second;
        }
    }
    return nullptr;
}

std::vector<const FieldDesc*> ComponentType::AllFields() const {
    std::vector<const ComponentType*> chain;
    for (const ComponentType* t = this; t; t = t->base) chain.push_back(t);
    std::vector<const FieldDesc*> out;
    // The chain was gathered derived first, so it is read backwards: for C derived from B derived
    // from Component, the fields come out as Component's, B's, then C's.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const auto& f : (*it)->fields) out.push_back(&f);
    }
    return out;
}

void ComponentRegistry::Register(const ComponentType& type) {
    // Keeps only the address, so the type must outlive the registry; a second type under the same
    // name replaces the first.
    Registry()[type.name] = &type;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
    auto& r = Registry();
    auto it = r.find(name);
    return it == r.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> ComponentRegistry::All() {
    std::vector<const ComponentType*> out;
    for (auto& [name, type] : Registry()) out.push_back(type);
    return out;
}

void CopyFieldValue(const FieldType& type, const void* src, void* dst,
                    const std::unordered_map<const Object*, Object*>& remap) {
    switch (type.kind) {
        case FieldKind::Bool:
            *static_cast<bool*>(dst) = *static_cast<const bool*>(src);
            break;
        case FieldKind::Int:
            *static_cast<int*>(dst) = *static_cast<const int*>(src);
            break;
        case FieldKind::Int64:
            *static_cast<std::int64_t*>(dst) = *static_cast<const std::int64_t*>(src);
            break;
        case FieldKind::Float:
            *static_cast<float*>(dst) = *static_cast<const float*>(src);
            break;
        case FieldKind::Double:
            *static_cast<double*>(dst) = *static_cast<const double*>(src);
            break;
        case FieldKind::String:
            *static_cast<std::string*>(dst) = *static_cast<const std::string*>(src);
            break;
        case FieldKind::Vector2:
            *static_cast<Vector2*>(dst) = *static_cast<const Vector2*>(src);
            break;
        case FieldKind::Vector3:
            *static_cast<Vector3*>(dst) = *static_cast<const Vector3*>(src);
            break;
        case FieldKind::Vector4:
            *static_cast<Vector4*>(dst) = *static_cast<const Vector4*>(src);
            break;
        case FieldKind::Quaternion:
            *static_cast<Quaternion*>(dst) = *static_cast<const Quaternion*>(src);
            break;
        case FieldKind::Color:
            *static_cast<Color*>(dst) = *static_cast<const Color*>(src);
            break;
        case FieldKind::AssetKey:
            *static_cast<AssetReference*>(dst) = *static_cast<const AssetReference*>(src);
            break;
        case FieldKind::Enum:
            // The concrete enum type is unknown here, so its bytes are copied by the recorded
            // size.
            std::memcpy(dst, src, static_cast<size_t>(type.enumSize));
            break;
        case FieldKind::GameObjectRef:
        case FieldKind::ComponentRef:
        case FieldKind::AssetRef: {
            const auto& from = *static_cast<const RefBase*>(src);
            Object* target = from.object();
            // A null target, or one that is not in the map, keeps the original reference. With
            // only A mapped to A2, a list holding A and X is copied as A2 and X.
            auto it = target ? remap.find(target) : remap.end();
            *static_cast<RefBase*>(dst) = it != remap.end() ? RefBase(it->second) : from;
            break;
        }
        case FieldKind::List: {
            size_t n = type.list.size(src);
            // Resized before the loop so that each element has an address to copy into; surplus
            // elements already in the destination are dropped.
            type.list.resize(dst, n);
            for (size_t i = 0; i < n; ++i)
                CopyFieldValue(*type.element, type.list.cat(src, i), type.list.at(dst, i), remap);
            break;
        }
    }
}

namespace detail {
// Defined here because the header's templates see Component only as a forward declaration.
void StartTaskOn(Component& owner, Task&& task) {
    owner.StartCoroutine(std::move(task));
}
}  // namespace detail

}  // namespace engine
