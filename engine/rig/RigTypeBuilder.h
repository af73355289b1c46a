#pragma once
// Editor-set fields of the camera rig's components. The rig keeps its settings in small records
// (`m_Lens`, `m_XAxis`, `m_Orbits[i]`, the body and aim stages), as module code and scene data name them,
// so besides plain members this builder declares members of those records under dotted names:
// "m_Lens.FieldOfView", "m_Orbits[1].m_Radius". Scene data and `Instantiate` see them like any field.
#include <array>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/core/ComponentType.h"

namespace engine {

template <class T>
class RigTypeBuilder {
public:
    explicit RigTypeBuilder(ComponentType& type) : type_(type), plain_(type) {}

    template <class M>
    RigTypeBuilder& Field(std::string name, M T::*member) {
        plain_.Field(std::move(name), member);
        return *this;
    }

    // `record.member`.
    template <class R, class M>
    RigTypeBuilder& Field(std::string name, R T::*record, M R::*member) {
        struct Path {
            R T::*record;
            M R::*member;
        };
        Add(std::move(name), detail::FieldTypeOf<M>(), std::make_shared<Path>(Path{record, member}),
            [](Component& c, const void* p) -> void* {
                const auto* path = static_cast<const Path*>(p);
                return &((static_cast<T&>(c).*(path->record)).*(path->member));
            });
        return *this;
    }

    // `records[index].member`; an index past the end is a programming error, refused at registration.
    template <class R, std::size_t N, class M>
    RigTypeBuilder& Field(std::string name, std::array<R, N> T::*records, std::size_t index, M R::*member) {
        if (index >= N) throw std::out_of_range("RigTypeBuilder: " + name + " is past the end of its array");
        struct Path {
            std::array<R, N> T::*records;
            std::size_t index;
            M R::*member;
        };
        Add(std::move(name), detail::FieldTypeOf<M>(), std::make_shared<Path>(Path{records, index, member}),
            [](Component& c, const void* p) -> void* {
                const auto* path = static_cast<const Path*>(p);
                return &((static_cast<T&>(c).*(path->records))[path->index].*(path->member));
            });
        return *this;
    }

private:
    void Add(std::string name, const FieldType* type, std::shared_ptr<const void> path,
             void* (*access)(Component&, const void*)) {
        FieldDesc d;
        d.name = std::move(name);
        d.type = type;
        d.access = access;
        d.memberPtr = std::move(path);
        type_.fields.push_back(std::move(d));
    }

    ComponentType& type_;
    TypeBuilder<T> plain_;
};

}  // namespace engine

// In the .cpp, in place of ENGINE_REGISTER_COMPONENT for a type whose `Describe` takes a RigTypeBuilder.
#define ENGINE_REGISTER_RIG_COMPONENT(Type)                                                              \
    const ::engine::ComponentType& Type::StaticType() {                                                  \
        static const ::engine::ComponentType* t = [] {                                                   \
            ::engine::ComponentType* type =                                                              \
                ::engine::detail::BuildComponentType<Type>(#Type, &Type::Super::StaticType());           \
            ::engine::RigTypeBuilder<Type> builder(*type);                                               \
            Type::Describe(builder);                                                                     \
            return type;                                                                                 \
        }();                                                                                             \
        return *t;                                                                                       \
    }                                                                                                    \
    namespace {                                                                                          \
    const bool ENGINE_DETAIL_CAT(registered_rig_component_,                                              \
                                 __LINE__) = (::engine::ComponentRegistry::Register(Type::StaticType()), \
                                              true);                                                     \
    }
