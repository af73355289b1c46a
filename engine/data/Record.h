#pragma once
// JSON reading and writing driven by a record's ENGINE_FIELDS declaration.
//
//     std::string s = engine::data::WriteJson(item);                        // {"character_id":1,...}
//     std::string p = engine::data::WriteJson(item, engine::data::JsonStyle::Indented);
//     engine::data::ReadResult<EquippedItem> r = engine::data::ReadJson<EquippedItem>(text);
//
// Member types: bool, integers, float, double, std::string, std::filesystem::path (as text), Secret (read,
// never written), Json (kept as it stands), records, std::optional and std::vector of any of these, and the
// math types Vector2/3/4, Quaternion, Color, Color32 and Rect (as {"x":..}, {"r":..}, {"width":..} objects).
//
// Writing: members in declaration order. An absent optional is written as its type's default value, so an
// absent text becomes "" (what the usual engine writer does with a null text) and an absent record an
// object of defaults. Floats are written in their shortest round-trip form (0.1f as 0.1).
//
// Reading is lenient: unknown members are ignored, missing members keep their values, a member of the
// wrong JSON type (or a number out of the member's range) keeps its value, and JSON null reads as absent
// for an optional. Elements of an array that do not fit become default elements.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/data/Json.h"
#include "engine/data/RecordFields.h"
#include "engine/data/Secret.h"

namespace engine::data {

template <Record T>
struct ReadResult {
    T value{};
    std::string error;  // empty on success

    bool ok() const { return error.empty(); }
};

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class>
inline constexpr bool kUnsupported = false;

template <class J>
concept AnyJson = nlohmann::detail::is_basic_json<J>::value;

template <class Self, class... Types>
concept OneOf = (std::same_as<std::remove_const_t<Self>, Types> || ...);

// The math types are written as the usual engine writer does: objects of their float (or byte) members.
template <class Self, class Visitor>
requires OneOf<Self, Vector2>
void VisitMathFields(Self& v, Visitor&& visit) {
    visit("x", v.x);
    visit("y", v.y);
}
template <class Self, class Visitor>
requires OneOf<Self, Vector3>
void VisitMathFields(Self& v, Visitor&& visit) {
    visit("x", v.x);
    visit("y", v.y);
    visit("z", v.z);
}
template <class Self, class Visitor>
requires OneOf<Self, Vector4, Quaternion>
void VisitMathFields(Self& v, Visitor&& visit) {
    visit("x", v.x);
    visit("y", v.y);
    visit("z", v.z);
    visit("w", v.w);
}
template <class Self, class Visitor>
requires OneOf<Self, Color, Color32>
void VisitMathFields(Self& c, Visitor&& visit) {
    visit("r", c.r);
    visit("g", c.g);
    visit("b", c.b);
    visit("a", c.a);
}
template <class Self, class Visitor>
requires OneOf<Self, Rect>
void VisitMathFields(Self& r, Visitor&& visit) {
    visit("x", r.x);
    visit("y", r.y);
    visit("width", r.width);
    visit("height", r.height);
}

template <class T>
concept MathValue = requires(T& value) {
    VisitMathFields(value, FieldProbe{});
};

// Records and math types alike: visit(name, member) in writing order.
template <class T, class Visitor>
void VisitMembers(T& value, Visitor&& visit) {
    using Plain = std::remove_const_t<T>;
    if constexpr (Record<Plain>) {
        Plain::EngineVisitFields(value, visit);
    } else {
        VisitMathFields(value, visit);
    }
}

// The shortest decimal form of the float, as a double that dumps the same way.
Json FloatToJson(float value);

template <class T>
Json Write(const T& value) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> || std::is_same_v<T, std::string>) {
        return Json(value);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>) {
            return Json(static_cast<std::int64_t>(value));
        } else {
            return Json(static_cast<std::uint64_t>(value));
        }
    } else if constexpr (std::is_same_v<T, float>) {
        return FloatToJson(value);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        return Json(value.string());
    } else if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (IsOptional<T>::value) {
        return value ? Write(*value) : Write(typename T::value_type{});
    } else if constexpr (IsVector<T>::value) {
        static_assert(!std::is_same_v<typename T::value_type, Secret>, "secrets are never written");
        Json array = Json::array();
        for (const auto& element : value) array.push_back(Write<typename T::value_type>(element));
        return array;
    } else if constexpr (Record<T> || MathValue<T>) {
        Json object = Json::object();
        VisitMembers(value, [&object](std::string_view name, const auto& member) {
            using Member = std::remove_cvref_t<decltype(member)>;
            if constexpr (!std::is_same_v<Member, Secret>) object[std::string(name)] = Write(member);
        });
        return object;
    } else {
        static_assert(kUnsupported<T>, "member type not supported by the JSON record writer");
    }
}

// Returns false, leaving out as it was, when the JSON value does not fit the type.
template <class T, AnyJson J>
bool Read(const J& json, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!json.is_boolean()) return false;
        out = json.template get<bool>();
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        if (json.is_number_unsigned()) {
            const auto number = json.template get<std::uint64_t>();
            if (!std::in_range<T>(number)) return false;
            out = static_cast<T>(number);
            return true;
        }
        if (json.is_number_integer()) {
            const auto number = json.template get<std::int64_t>();
            if (!std::in_range<T>(number)) return false;
            out = static_cast<T>(number);
            return true;
        }
        return false;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!json.is_number()) return false;
        const T number = static_cast<T>(json.template get<double>());
        if (!std::isfinite(number)) return false;
        out = number;
        return true;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::filesystem::path> ||
                         std::is_same_v<T, Secret>) {
        if (!json.is_string()) return false;
        out = T(json.template get_ref<const std::string&>());
        return true;
    } else if constexpr (std::is_same_v<T, Json>) {
        out = Json(json);
        return true;
    } else if constexpr (IsOptional<T>::value) {
        if (json.is_null()) {
            out.reset();
            return true;
        }
        typename T::value_type inner = out ? *out : typename T::value_type{};
        if (!Read(json, inner)) return false;
        out = std::move(inner);
        return true;
    } else if constexpr (IsVector<T>::value) {
        if (!json.is_array()) return false;
        T elements;
        elements.reserve(json.size());
        for (const auto& item : json) {
            typename T::value_type element{};
            Read(item, element);
            elements.push_back(std::move(element));
        }
        out = std::move(elements);
        return true;
    } else if constexpr (Record<T> || MathValue<T>) {
        if (!json.is_object()) return false;
        VisitMembers(out, [&json](std::string_view name, auto& member) {
            if (const auto it = json.find(name); it != json.end()) Read(*it, member);
        });
        return true;
    } else {
        static_assert(kUnsupported<T>, "member type not supported by the JSON record reader");
    }
}

}  // namespace detail

template <class T>
Json ToJsonValue(const T& value) {
    return detail::Write(value);
}

// Reads json into out leniently; false (out untouched) when the value's JSON type does not fit at all.
template <class T, detail::AnyJson J>
bool FromJsonValue(const J& json, T& out) {
    return detail::Read(json, out);
}

template <class T, detail::AnyJson J>
T FromJsonValue(const J& json) {
    T value{};
    detail::Read(json, value);
    return value;
}

template <Record T>
std::string WriteJson(const T& record, JsonStyle style = JsonStyle::Compact) {
    return DumpJson(ToJsonValue(record), style);
}

// The text must be a JSON object within the limits; anything else gives an error and default values.
template <Record T>
ReadResult<T> ReadJson(std::string_view text, JsonLimits limits = {}) {
    ReadResult<T> result;
    JsonParseResult parsed = ParseJson(text, limits);
    if (!parsed.ok()) {
        result.error = std::move(parsed.error);
    } else if (!parsed.value->is_object()) {
        result.error = "JSON text is not an object";
    } else {
        detail::Read(*parsed.value, result.value);
    }
    return result;
}

}  // namespace engine::data
