#pragma once
// Reading the simulated phone's JSON files (rooms, camera paths) through engine::JsonReader: the
// document may not repeat a key in one object or nest deeper than MaxDepth, and the values
// shared by both files (points, colours, rotations, names) are read here. Every refusal is one
// error of the caller's type, "<kind> <source>: <key path>: <problem>"
// ("room LivingRoom.json: surfaces[2].size[0]: expected a number from -1000 to 1000, got 1e+39").

#include "engine/base/JsonReader.h"
#include "engine/base/math.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace platform::detail {

inline constexpr int MaxDepth = 16;
// Names of surfaces, planes and viewpoints.
inline constexpr std::size_t MaxNameBytes = 256;

// Parses `text` and hands its root to `read`; a JsonReadError from either becomes an `Error`.
template <typename Error, typename Read>
auto ReadJsonDocument(std::string_view kind, const std::string& source, std::string_view text,
                      Read read) {
    try {
        const engine::JsonReader::Json document =
            engine::JsonReader::Parse(text, MaxDepth, engine::RepeatedKeys::Refuse);
        return read(engine::JsonReader(document));
    } catch (const engine::JsonReadError& error) {
        throw Error(fmt::format("{} {}: {}", kind, source, error.what()));
    }
}

// A string of 1 to MaxNameBytes bytes.
[[nodiscard]] std::string ReadName(const engine::JsonReader& value);
// [x, y] and [x, y, z], each within [-limit, limit].
[[nodiscard]] engine::Vector2 ReadVector2(const engine::JsonReader& value, float limit);
[[nodiscard]] engine::Vector3 ReadVector3(const engine::JsonReader& value, float limit);
// [r, g, b] or [r, g, b, a], each 0..1.
[[nodiscard]] engine::Color ReadColor(const engine::JsonReader& value);
// The object's "rotation" [x, y, z, w] (not all zero; normalised) or "euler" degrees; identity
// when neither is there; both is refused.
[[nodiscard]] engine::Quaternion ReadRotation(const engine::JsonReader& object);

}  // namespace platform::detail
