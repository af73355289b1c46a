#pragma once
// Run-time type information for components: a name for scene data, a factory, the editor-set fields
// (reflected once, they drive scene-data loading and `Instantiate`'s copy) and the methods callable by name
// (host calls, SendMessage, Invoke, animation events).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Component;
class GameObject;
class Asset;
class Task;
class ComponentType;

// A scene-data reference to an asset in the content catalogue by its key.
struct AssetReference {
    std::string key;
    std::string RuntimeKey() const { return key; }
    bool RuntimeKeyIsValid() const { return !key.empty(); }
    bool operator==(const AssetReference&) const = default;
};

enum class FieldKind {
    Bool,
    Int,
    Int64,
    Float,
    Double,
    String,
    Vector2,
    Vector3,
    Vector4,
    Quaternion,
    Color,
    Enum,           // stored as its underlying int
    GameObjectRef,  // Ref<GameObject>
    ComponentRef,   // Ref<T> of a component type
    AssetRef,       // Ref<T> of an asset type, resolved by key through the loader's asset source
    AssetKey,       // AssetReference
    List,           // std::vector of any of the above
};

struct ListOps {
    size_t (*size)(const void* vec);
    void (*resize)(void* vec, size_t n);
    void* (*at)(void* vec, size_t i);
    const void* (*cat)(const void* vec, size_t i);
};

struct FieldType {
    FieldKind kind = FieldKind::Int;
    int enumSize = 4;                                   // Enum: bytes of the underlying type
    const ComponentType* (*componentType)() = nullptr;  // ComponentRef
    std::string_view assetType;                         // AssetRef
    const FieldType* element = nullptr;                 // List
    ListOps list{};
};

struct FieldDesc {
    std::string name;
    const FieldType* type;
    void* (*access)(Component& c, const void* memberPtr);
    std::shared_ptr<const void> memberPtr;  // the pointer-to-member, type-erased
    void* Get(Component& c) const { return access(c, memberPtr.get()); }
    const void* Get(const Component& c) const { return access(const_cast<Component&>(c), memberPtr.get()); }
};

// Argument of a call by name: none, a text, a number or an object (animation events and host calls).
using MessageArg = std::variant<std::monostate, std::string, int, float, Object*>;

struct MethodDesc {
    std::string name;
    std::function<void(Component&, const MessageArg&)> call;
};

class ComponentType {
public:
    std::string name;
    const ComponentType* base = nullptr;
    std::function<std::unique_ptr<Component>()> create;   // null for abstract types
    std::vector<FieldDesc> fields;                        // declaration order, own fields only
    std::unordered_map<std::string, MethodDesc> methods;  // own methods only

    bool IsA(const ComponentType& other) const;
    const FieldDesc* FindField(std::string_view fieldName) const;     // searches bases too
    const MethodDesc* FindMethod(std::string_view methodName) const;  // searches bases too
    // Every field, bases first, each in declaration order.
    std::vector<const FieldDesc*> AllFields() const;
};

// Copies one field's value between two instances of a type; references to objects and components found in
// `remap` (the original hierarchy) are redirected to their copies.
void CopyFieldValue(const FieldType& type, const void* src, void* dst,
                    const std::unordered_map<const Object*, Object*>& remap);

// Registry of component types by name, filled at static-initialisation time by ENGINE_REGISTER_COMPONENT.
class ComponentRegistry {
public:
    static void Register(const ComponentType& type);
    static const ComponentType* Find(std::string_view name);
    static std::vector<const ComponentType*> All();
};

namespace detail {

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};

template <class T>
const FieldType* FieldTypeOf();

template <class V>
ListOps MakeListOps() {
    return ListOps{
        [](const void* v) { return static_cast<const V*>(v)->size(); },
        [](void* v, size_t n) { static_cast<V*>(v)->resize(n); },
        [](void* v, size_t i) -> void* { return &(*static_cast<V*>(v))[i]; },
        [](const void* v, size_t i) -> const void* { return &(*static_cast<const V*>(v))[i]; },
    };
}

template <class T>
FieldType MakeFieldType() {
    FieldType t;
    if constexpr (std::is_same_v<T, bool>)
        t.kind = FieldKind::Bool;
    else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::int32_t>)
        t.kind = FieldKind::Int;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        t.kind = FieldKind::Int64;
    else if constexpr (std::is_same_v<T, float>)
        t.kind = FieldKind::Float;
    else if constexpr (std::is_same_v<T, double>)
        t.kind = FieldKind::Double;
    else if constexpr (std::is_same_v<T, std::string>)
        t.kind = FieldKind::String;
    else if constexpr (std::is_same_v<T, Vector2>)
        t.kind = FieldKind::Vector2;
    else if constexpr (std::is_same_v<T, Vector3>)
        t.kind = FieldKind::Vector3;
    else if constexpr (std::is_same_v<T, Vector4>)
        t.kind = FieldKind::Vector4;
    else if constexpr (std::is_same_v<T, Quaternion>)
        t.kind = FieldKind::Quaternion;
    else if constexpr (std::is_same_v<T, Color>)
        t.kind = FieldKind::Color;
    else if constexpr (std::is_same_v<T, AssetReference>)
        t.kind = FieldKind::AssetKey;
    else if constexpr (std::is_enum_v<T>) {
        t.kind = FieldKind::Enum;
        t.enumSize = sizeof(T);
    } else if constexpr (IsRef<T>::value) {
        using Target = typename IsRef<T>::Target;
        if constexpr (std::is_same_v<Target, GameObject>) {
            t.kind = FieldKind::GameObjectRef;
        } else if constexpr (std::is_base_of_v<Asset, Target>) {
            t.kind = FieldKind::AssetRef;
            t.assetType = Target::kAssetType;
        } else {
            static_assert(std::is_base_of_v<Component, Target>, "Ref field of an unsupported type");
            t.kind = FieldKind::ComponentRef;
            t.componentType = []() -> const ComponentType* { return &Target::StaticType(); };
        }
    } else if constexpr (IsVector<T>::value) {
        t.kind = FieldKind::List;
        t.element = FieldTypeOf<typename IsVector<T>::Element>();
        t.list = MakeListOps<T>();
    } else {
        static_assert(sizeof(T) == 0, "unsupported field type");
    }
    return t;
}

template <class T>
const FieldType* FieldTypeOf() {
    static const FieldType type = MakeFieldType<T>();
    return &type;
}

// Adapts a member function of any supported signature to a call by name.
template <class T, class R, class... A>
std::function<void(Component&, const MessageArg&)> AdaptMethod(R (T::*fn)(A...));

void StartTaskOn(Component& owner, Task&& task);

// By value: a method taking `const std::string&` binds to this temporary for the duration of the call.
template <class Arg>
std::decay_t<Arg> ConvertArg(const MessageArg& arg) {
    using D = std::decay_t<Arg>;
    if constexpr (std::is_same_v<D, std::string>) {
        if (auto* s = std::get_if<std::string>(&arg)) return *s;
        if (auto* i = std::get_if<int>(&arg)) return std::to_string(*i);
        return D();
    } else if constexpr (std::is_same_v<D, std::string_view>) {
        // A view of the argument's own text, which outlives the call; numbers have no text to view.
        if (auto* s = std::get_if<std::string>(&arg)) return D(*s);
        return D();
    } else if constexpr (std::is_same_v<D, int> || std::is_enum_v<D>) {
        if (auto* i = std::get_if<int>(&arg)) return static_cast<D>(*i);
        if (auto* f = std::get_if<float>(&arg)) return static_cast<D>(*f);
        return D{};
    } else if constexpr (std::is_same_v<D, float>) {
        if (auto* f = std::get_if<float>(&arg)) return *f;
        if (auto* i = std::get_if<int>(&arg)) return static_cast<float>(*i);
        return 0.0f;
    } else if constexpr (std::is_same_v<D, bool>) {
        if (auto* i = std::get_if<int>(&arg)) return *i != 0;
        return false;
    } else if constexpr (std::is_pointer_v<D>) {
        if (auto* o = std::get_if<Object*>(&arg)) return dynamic_cast<D>(*o);
        return nullptr;
    } else {
        static_assert(sizeof(D) == 0, "unsupported argument type for a call by name");
    }
}

template <class T, class R, class... A>
std::function<void(Component&, const MessageArg&)> AdaptMethod(R (T::*fn)(A...)) {
    static_assert(sizeof...(A) <= 1, "methods called by name take at most one argument");
    return [fn](Component& c, const MessageArg& arg) {
        T& self = static_cast<T&>(c);
        if constexpr (std::is_same_v<R, Task>) {
            if constexpr (sizeof...(A) == 0) {
                (void)arg;
                StartTaskOn(c, (self.*fn)());
            } else {
                StartTaskOn(c, (self.*fn)(ConvertArg<A...>(arg)));
            }
        } else if constexpr (sizeof...(A) == 0) {
            (void)arg;
            (self.*fn)();
        } else {
            (self.*fn)(ConvertArg<A...>(arg));
        }
    };
}

}  // namespace detail

// Handed to a component type's static `Describe` to declare its editor-set fields and named methods.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(ComponentType& type) : type_(type) {}

    template <class M>
    TypeBuilder& Field(std::string name, M T::*member) {
        FieldDesc d;
        d.name = std::move(name);
        d.type = detail::FieldTypeOf<M>();
        d.memberPtr = std::make_shared<M T::*>(member);
        d.access = [](Component& c, const void* mp) -> void* {
            auto m = *static_cast<M T::*const*>(mp);
            return &(static_cast<T&>(c).*m);
        };
        type_.fields.push_back(std::move(d));
        return *this;
    }

    template <class R, class... A>
    TypeBuilder& Method(std::string name, R (T::*fn)(A...)) {
        type_.methods[name] = MethodDesc{name, detail::AdaptMethod(fn)};
        return *this;
    }

private:
    ComponentType& type_;
};

namespace detail {
template <class T>
ComponentType* BuildComponentType(const char* name, const ComponentType* base) {
    auto* type = new ComponentType;  // lives for the process, like the type itself
    type->name = name;
    type->base = base;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        type->create = [] { return std::unique_ptr<Component>(new T()); };
    }
    if constexpr (requires(TypeBuilder<T> & b) { T::Describe(b); }) {
        TypeBuilder<T> builder(*type);
        T::Describe(builder);
    }
    return type;
}
}  // namespace detail

}  // namespace engine

// In the class body: declares the type's run-time information.
#define ENGINE_COMPONENT(Type, BaseType)                      \
public:                                                       \
    using Super = BaseType;                                   \
    static const ::engine::ComponentType& StaticType();       \
    const ::engine::ComponentType& GetType() const override { \
        return StaticType();                                  \
    }                                                         \
                                                              \
private:

#define ENGINE_DETAIL_CAT2(a, b) a##b
#define ENGINE_DETAIL_CAT(a, b) ENGINE_DETAIL_CAT2(a, b)

// In the .cpp: defines the run-time information and registers the type by name for scene data.
#define ENGINE_REGISTER_COMPONENT_NAMED(Type, Name)                                                      \
    const ::engine::ComponentType& Type::StaticType() {                                                  \
        static const ::engine::ComponentType* t =                                                        \
            ::engine::detail::BuildComponentType<Type>(Name, &Type::Super::StaticType());                \
        return *t;                                                                                       \
    }                                                                                                    \
    namespace {                                                                                          \
    const bool ENGINE_DETAIL_CAT(registered_component_,                                                  \
                                 __LINE__) = (::engine::ComponentRegistry::Register(Type::StaticType()), \
                                              true);                                                     \
    }

#define ENGINE_REGISTER_COMPONENT(Type) ENGINE_REGISTER_COMPONENT_NAMED(Type, #Type)
