#pragma once
// Strict reading of the simulated phone's JSON files (rooms, camera paths): a parse that refuses
// repeated keys and deep nesting, and readers that refuse unknown keys, wrong types and numbers
// that are not finite floats. Every failure throws the caller's error type with a message naming
// the source and the element ("room LivingRoom.json: surfaces[2] (\"Table\"): ...").

#include "engine/base/math.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform::detail {

using Json = nlohmann::json;

// Makes the exception the reader throws from a finished message.
using JsonFailure = std::function<void(const std::string& message)>;

class StrictJson {
public:
    static constexpr int MaxDepth = 16;

    // `kind` and `source` start every message ("room", "LivingRoom.json"); `fail` must throw.
    StrictJson(std::string kind, std::string source, JsonFailure fail);

    [[nodiscard]] Json Parse(std::string_view text) const;

    [[noreturn]] void Fail(std::string_view where, std::string_view problem) const;

    // `value` must be an object whose keys are all in `allowed`.
    void RequireObject(const Json& value, std::string_view where,
                       std::initializer_list<std::string_view> allowed) const;
    [[nodiscard]] const Json& RequireArray(const Json& object, const char* key,
                                           std::string_view where, size_t maxSize) const;
    [[nodiscard]] std::string String(const Json& object, const char* key, std::string_view where,
                                     bool required) const;
    [[nodiscard]] bool Bool(const Json& object, const char* key, std::string_view where,
                            bool fallback) const;
    // A finite number within [low, high].
    [[nodiscard]] float Number(const Json& value, std::string_view where, std::string_view what,
                               float low, float high) const;
    [[nodiscard]] float Number(const Json& object, const char* key, std::string_view where,
                               float low, float high, float fallback) const;
    // Arrays of 2, 3 or 4 finite numbers, each within [-limit, limit].
    [[nodiscard]] engine::Vector2 Vec2(const Json& value, std::string_view where,
                                       std::string_view what, float limit) const;
    [[nodiscard]] engine::Vector3 Vec3(const Json& value, std::string_view where,
                                       std::string_view what, float limit) const;
    // [r, g, b] or [r, g, b, a], each 0..1.
    [[nodiscard]] engine::Color Color(const Json& value, std::string_view where,
                                      std::string_view what) const;
    // "rotation" [x, y, z, w] (not all zero; normalised) or "euler" degrees; identity when
    // neither is there; both is an error.
    [[nodiscard]] engine::Quaternion Rotation(const Json& object, std::string_view where) const;

private:
    std::string _kind;
    std::string _source;
    JsonFailure _fail;
};

// "surfaces[2]" or "surfaces[2] (\"Table\")".
[[nodiscard]] std::string ElementWhere(std::string_view list, size_t index,
                                       const std::string& name = {});

}  // namespace platform::detail
