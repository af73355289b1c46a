#pragma once
// Declares a record's fields once, inside the record, for the JSON reader and writer (Record.h) and
// anything else that walks fields by name. Light on purpose: record headers include only this.
//
//     struct EquippedItem {
//         int character_id = 0;
//         int equipment_id = 0;
//         ENGINE_FIELDS(character_id, equipment_id)
//     };
//
// Works in nested records (InfoFromReact::JsonObject) because nothing names the enclosing type. Fields are
// visited in the order listed, which is the order they are written in. A record needs a default constructor
// and cannot be a class local to a function (member templates are not allowed there).
#include <string_view>
#include <type_traits>

#define ENGINE_FIELDS(...)                                                   \
    template <class EngineSelf, class EngineVisitor>                         \
    static void EngineVisitFields(EngineSelf& self, EngineVisitor&& visit) { \
        ENGINE_DETAIL_FOR_EACH(ENGINE_DETAIL_VISIT_FIELD, __VA_ARGS__)       \
    }

#define ENGINE_DETAIL_VISIT_FIELD(field) visit(std::string_view(#field), self.field);

// Applies macro to each argument (up to 256 of them).
#define ENGINE_DETAIL_FOR_EACH(macro, ...) \
    __VA_OPT__(ENGINE_DETAIL_EXPAND(ENGINE_DETAIL_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define ENGINE_DETAIL_FOR_EACH_STEP(macro, first, ...) \
    macro(first) __VA_OPT__(ENGINE_DETAIL_FOR_EACH_AGAIN ENGINE_DETAIL_PARENS(macro, __VA_ARGS__))
#define ENGINE_DETAIL_FOR_EACH_AGAIN() ENGINE_DETAIL_FOR_EACH_STEP
#define ENGINE_DETAIL_PARENS ()
#define ENGINE_DETAIL_EXPAND(...) \
    ENGINE_DETAIL_EXPAND3(ENGINE_DETAIL_EXPAND3(ENGINE_DETAIL_EXPAND3(__VA_ARGS__)))
#define ENGINE_DETAIL_EXPAND3(...) \
    ENGINE_DETAIL_EXPAND2(ENGINE_DETAIL_EXPAND2(ENGINE_DETAIL_EXPAND2(__VA_ARGS__)))
#define ENGINE_DETAIL_EXPAND2(...) \
    ENGINE_DETAIL_EXPAND1(ENGINE_DETAIL_EXPAND1(ENGINE_DETAIL_EXPAND1(__VA_ARGS__)))
#define ENGINE_DETAIL_EXPAND1(...) \
    ENGINE_DETAIL_EXPAND0(ENGINE_DETAIL_EXPAND0(ENGINE_DETAIL_EXPAND0(__VA_ARGS__)))
#define ENGINE_DETAIL_EXPAND0(...) __VA_ARGS__

namespace engine::data {

namespace detail {
struct FieldProbe {
    template <class Member>
    void operator()(std::string_view, Member&) const {}
};
}  // namespace detail

// A type that declared its fields with ENGINE_FIELDS.
template <class T>
concept Record = requires(T& record) {
    T::EngineVisitFields(record, detail::FieldProbe{});
};

// Calls visit(name, member) for each declared field, in declaration order; const records give const members.
template <class T, class Visitor>
requires Record<std::remove_const_t<T>>
void VisitFields(T& record, Visitor&& visit) {
    std::remove_const_t<T>::EngineVisitFields(record, visit);
}

// The field named `name` when it has exactly the type Member; null when there is no such field or it has
// another type (so an integer flag looked up by a text field's name is not found).
template <class Member, class T>
requires Record<std::remove_const_t<T>>
auto* FieldByName(T& record, std::string_view name) {
    using Result = std::conditional_t<std::is_const_v<T>, const Member, Member>;
    Result* found = nullptr;
    VisitFields(record, [&](std::string_view fieldName, auto& member) {
        using Visited = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::is_same_v<Visited, Member>) {
            if (!found && fieldName == name) found = &member;
        }
    });
    return found;
}

}  // namespace engine::data
