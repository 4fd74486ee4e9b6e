/*
 * Parses JSON text and then hands out checked values from the parsed tree. Parse applies the rules
 * that can only be seen while reading, repeated keys and depth; the other readers work on its
 * result and check type, size and range before they convert. All refusals end in Fail, which
 * builds the message and calls the failure function given at construction. A caller checks an
 * object with RequireObject first, because the lookups by key treat a value that is not an object
 * like one without the key.
 */
#include "platform/ar/simulated/detail/StrictJson.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace platform::detail {

StrictJson::StrictJson(std::string kind, std::string source, JsonFailure fail)
    : _kind(std::move(kind)), _source(std::move(source)), _fail(std::move(fail)) {}

void StrictJson::Fail(std::string_view where, std::string_view problem) const {
    // Problems with the whole document have no element to name, so an empty `where` drops that
    // part and its colon.
    _fail(where.empty() ? fmt::format("{} {}: {}", _kind, _source, problem)
                        : fmt::format("{} {}: {}: {}", _kind, _source, where, problem));
    // The failure function throws; this keeps [[noreturn]] honest if it does not.
    throw std::logic_error("StrictJson: the failure function returned");
}

Json StrictJson::Parse(std::string_view text) const {
    // One set of keys per open object, to refuse repeated keys as they are read.
    std::vector<std::set<std::string>> keys;
    // Holds the first problem found. The callback only notes it and the error is raised after
    // parsing; returning false merely discards the value, and the parser still reads on to the end
    // of the text.
    std::string problem;
    auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (!problem.empty()) {
            return false;
        }
        // The root has depth 0, so a value inside 16 nested containers is accepted and one inside
        // 17 is refused.
        if (depth > MaxDepth) {
            problem = fmt::format("nested deeper than {} levels", MaxDepth);
            return false;
        }
        switch (event) {
            case Json::parse_event_t::object_start:
                keys.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!keys.empty()) {
                    keys.pop_back();
                }
                break;
            case Json::parse_event_t::key:
                // The library would quietly keep the last of two equal keys. Only the innermost
                // open object's set is consulted: {"a": {"x": 1}, "b": {"x": 2}} passes, while
                // {"x": 1, "x": 2} is refused at the second "x".
                if (!keys.empty() && parsed.is_string() &&
                    !keys.back().insert(parsed.get<std::string>()).second) {
                    problem = fmt::format("the key \"{}\" appears twice in one object",
                                          parsed.get<std::string>());
                    return false;
                }
                break;
            default:
                break;
        }
        return true;
    };
    Json json;
    try {
        json = Json::parse(text.begin(), text.end(), callback);
    } catch (const Json::exception& error) {
        std::string message = error.what();
        if (message.starts_with("[json.exception.")) {
            const auto end = message.find("] ");
            if (end != std::string::npos) {
                message.erase(0, end + 2);
            }
        }
        // This runs before `problem` is looked at, so a syntax error anywhere in the text is
        // reported in preference to an earlier repeated key or excess depth.
        Fail("", "not JSON: " + message);
    }
    if (!problem.empty()) {
        Fail("", problem);
    }
    return json;
}

void StrictJson::RequireObject(const Json& value, std::string_view where,
                               std::initializer_list<std::string_view> allowed) const {
    if (!value.is_object()) {
        Fail(where, "must be an object");
    }
    // Members come in key order, not file order, so of several unknown keys the alphabetically
    // first is the one reported.
    for (const auto& [key, member] : value.items()) {
        (void)member;
        bool known = false;
        for (std::string_view name : allowed) {
            known = known || key == name;
        }
        if (!known) {
            Fail(where, fmt::format("unknown key \"{}\"", key));
        }
    }
}

const Json& StrictJson::RequireArray(const Json& object, const char* key, std::string_view where,
                                     size_t maxSize) const {
    // A missing key reads as an empty array, so callers can loop without a special case. The array
    // is static because the function returns a reference; in the other case the reference points
    // into `object`, which must outlive its use.
    static const Json empty = Json::array();
    auto it = object.find(key);
    if (it == object.end()) {
        return empty;
    }
    if (!it->is_array()) {
        Fail(where, fmt::format("\"{}\" must be an array", key));
    }
    if (it->size() > maxSize) {
        Fail(where, fmt::format("\"{}\" has more than {} elements", key, maxSize));
    }
    return *it;
}

std::string StrictJson::String(const Json& object, const char* key, std::string_view where,
                               bool required) const {
    auto it = object.find(key);
    if (it == object.end()) {
        // `required` asks only that the key is present; an empty string is returned like any other
        // text.
        if (required) {
            Fail(where, fmt::format("\"{}\" is missing", key));
        }
        return {};
    }
    if (!it->is_string()) {
        Fail(where, fmt::format("\"{}\" must be a string", key));
    }
    std::string text = it->get<std::string>();
    if (text.size() > 256) {
        Fail(where, fmt::format("\"{}\" is longer than 256 bytes", key));
    }
    return text;
}

bool StrictJson::Bool(const Json& object, const char* key, std::string_view where,
                      bool fallback) const {
    auto it = object.find(key);
    if (it == object.end()) {
        return fallback;
    }
    if (!it->is_boolean()) {
        Fail(where, fmt::format("\"{}\" must be true or false", key));
    }
    return it->get<bool>();
}

float StrictJson::Number(const Json& value, std::string_view where, std::string_view what,
                         float low, float high) const {
    if (!value.is_number()) {
        Fail(where, fmt::format("{} must be a number", what));
    }
    // The range is checked on the double, before narrowing. With a limit of 1000, 1e39 is refused
    // here and never reaches the cast, where it would not fit a float. The isfinite test is needed
    // for NaN, which passes both comparisons.
    const double number = value.get<double>();
    if (!std::isfinite(number) || number < low || number > high) {
        Fail(where, fmt::format("{} must be a number from {} to {}", what, low, high));
    }
    return static_cast<float>(number);
}

float StrictJson::Number(const Json& object, const char* key, std::string_view where, float low,
                         float high, float fallback) const {
    auto it = object.find(key);
    // The fallback is returned as given, without a range check, so a caller may pass a value
    // outside [low, high] to recognise a missing key.
    if (it == object.end()) {
        return fallback;
    }
    return Number(*it, where, fmt::format("\"{}\"", key), low, high);
}

namespace {
void RequireNumbers(const StrictJson& reader, const Json& value, std::string_view where,
                    std::string_view what, size_t count) {
    // Checks the shape only; Number checks the type of each element afterwards. The size must be
    // settled first, because indexing a const array past its end is undefined in the library.
    if (!value.is_array() || value.size() != count) {
        reader.Fail(where, fmt::format("{} must be an array of {} numbers", what, count));
    }
}
}  // namespace

engine::Vector2 StrictJson::Vec2(const Json& value, std::string_view where, std::string_view what,
                                 float limit) const {
    RequireNumbers(*this, value, where, what, 2);
    return {Number(value[0], where, what, -limit, limit),
            Number(value[1], where, what, -limit, limit)};
}

engine::Vector3 StrictJson::Vec3(const Json& value, std::string_view where, std::string_view what,
                                 float limit) const {
    RequireNumbers(*this, value, where, what, 3);
    return {Number(value[0], where, what, -limit, limit),
            Number(value[1], where, what, -limit, limit),
            Number(value[2], where, what, -limit, limit)};
}

engine::Color StrictJson::Color(const Json& value, std::string_view where,
                                std::string_view what) const {
    if (!value.is_array() || (value.size() != 3 && value.size() != 4)) {
        Fail(where, fmt::format("{} must be [r, g, b] or [r, g, b, a]", what));
    }
    engine::Color color;
    color.r = Number(value[0], where, what, 0.0f, 1.0f);
    color.g = Number(value[1], where, what, 0.0f, 1.0f);
    color.b = Number(value[2], where, what, 0.0f, 1.0f);
    // Without a fourth element the colour is opaque.
    color.a = value.size() == 4 ? Number(value[3], where, what, 0.0f, 1.0f) : 1.0f;
    return color;
}

engine::Quaternion StrictJson::Rotation(const Json& object, std::string_view where) const {
    const bool hasRotation = object.contains("rotation");
    const bool hasEuler = object.contains("euler");
    // Giving both is refused before either is read, so neither silently takes precedence.
    if (hasRotation && hasEuler) {
        Fail(where, "give \"rotation\" or \"euler\", not both");
    }
    if (hasEuler) {
        // Indexing a const object needs the key to exist, which hasEuler has established.
        const engine::Vector3 degrees = Vec3(object["euler"], where, "\"euler\"", 100000.0f);
        return engine::Quaternion::Euler(degrees);
    }
    if (hasRotation) {
        const Json& value = object["rotation"];
        if (!value.is_array() || value.size() != 4) {
            Fail(where, "\"rotation\" must be [x, y, z, w]");
        }
        double q[4];
        for (int i = 0; i < 4; ++i) {
            q[i] = Number(value[i], where, "\"rotation\"", -1.0e6f, 1.0e6f);
        }
        const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // Guards the division below. Any other length is accepted and scaled to 1: [0, 0, 0, 2]
        // becomes [0, 0, 0, 1].
        if (length < 1e-6) {
            Fail(where, "\"rotation\" must not be all zero");
        }
        return {static_cast<float>(q[0] / length), static_cast<float>(q[1] / length),
                static_cast<float>(q[2] / length), static_cast<float>(q[3] / length)};
    }
    return engine::Quaternion::Identity();
}

std::string ElementWhere(std::string_view list, size_t index, const std::string& name) {
    // The index counts from 0 and is kept even when there is a name, so elements that share a name
    // can still be told apart.
    return name.empty() ? fmt::format("{}[{}]", list, index)
                        : fmt::format("{}[{}] (\"{}\")", list, index, name);
}

}  // namespace platform::detail
