#include "engine/base/JsonReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Keys come from outside: anything but a plain name is quoted (control characters escaped) and
// cut short, so that a message stays one readable line.
std::string KeyText(std::string_view key) {
    const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    if (plain && key.size() <= 64) {
        return std::string(key);
    }
    std::string shown(key.substr(0, 40));
    std::string quoted =
        nlohmann::json(shown).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    if (key.size() > 40) {
        quoted.insert(quoted.size() - 1, "...");
    }
    return "[" + quoted + "]";
}

std::string Join(const std::string& path, const std::string& message) {
    return path.empty() ? message : path + ": " + message;
}

}  // namespace

JsonReadError::JsonReadError(std::string path, std::string problem)
    : std::runtime_error(Join(path, problem)),
      _path(std::move(path)),
      _problem(std::move(problem)) {
}

template <typename J>
BasicJsonReader<J>::BasicJsonReader(const Json& value, std::string path)
    : _value(&value), _path(std::move(path)) {
}

template <typename J>
typename BasicJsonReader<J>::Json BasicJsonReader<J>::Parse(std::string_view text, int maxDepth) {
    const auto limitDepth = [maxDepth](int depth, typename Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            depth >= maxDepth) {
            throw JsonReadError({}, fmt::format("nests deeper than {} levels", maxDepth));
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), limitDepth);
    } catch (const typename Json::exception& error) {
        // Not only parse_error: a number too large for a double is out_of_range.
        throw JsonReadError({}, std::string("not valid JSON: ") + error.what());
    }
}

template <typename J>
std::string_view BasicJsonReader<J>::KindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "true or false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "a value of another kind";
    }
}

template <typename J>
void BasicJsonReader<J>::Fail(std::string_view problem) const {
    throw JsonReadError(_path, std::string(problem));
}

template <typename J>
void BasicJsonReader<J>::Expected(std::string_view what) const {
    Fail(fmt::format("expected {}, got {}", what, KindName(*_value)));
}

template <typename J>
const BasicJsonReader<J>& BasicJsonReader<J>::RequireObject() const {
    if (!_value->is_object()) {
        Expected("an object");
    }
    return *this;
}

template <typename J>
const BasicJsonReader<J>& BasicJsonReader<J>::RequireOnlyKeys(
    std::initializer_list<std::string_view> allowed) const {
    RequireObject();
    for (const auto& [key, value] : _value->items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            throw JsonReadError(ChildPath(key), "unknown key");
        }
    }
    return *this;
}

template <typename J>
bool BasicJsonReader<J>::Has(std::string_view key) const {
    RequireObject();
    const auto it = _value->find(key);
    return it != _value->end() && !it->is_null();
}

template <typename J>
BasicJsonReader<J> BasicJsonReader<J>::Get(std::string_view key) const {
    RequireObject();
    const auto it = _value->find(key);
    if (it == _value->end()) {
        throw JsonReadError(ChildPath(key), "missing");
    }
    return BasicJsonReader(*it, ChildPath(key));
}

template <typename J>
std::optional<BasicJsonReader<J>> BasicJsonReader<J>::Find(std::string_view key) const {
    RequireObject();
    const auto it = _value->find(key);
    if (it == _value->end() || it->is_null()) {
        return std::nullopt;
    }
    return BasicJsonReader(*it, ChildPath(key));
}

template <typename J>
const BasicJsonReader<J>& BasicJsonReader<J>::RequireArray() const {
    if (!_value->is_array()) {
        Expected("an array");
    }
    return *this;
}

template <typename J>
const BasicJsonReader<J>& BasicJsonReader<J>::RequireArray(std::size_t min, std::size_t max) const {
    const std::string what = min == max ? fmt::format("an array of {} items", min)
                                        : fmt::format("an array of {} to {} items", min, max);
    if (!_value->is_array()) {
        Expected(what);
    }
    if (_value->size() < min || _value->size() > max) {
        Fail(fmt::format("expected {}, got {} items", what, _value->size()));
    }
    return *this;
}

template <typename J>
std::size_t BasicJsonReader<J>::Size() const {
    RequireArray();
    return _value->size();
}

template <typename J>
BasicJsonReader<J> BasicJsonReader<J>::At(std::size_t index) const {
    RequireArray();
    if (index >= _value->size()) {
        throw JsonReadError(ChildPath(index), "missing");
    }
    return BasicJsonReader((*_value)[index], ChildPath(index));
}

template <typename J>
std::vector<BasicJsonReader<J>> BasicJsonReader<J>::Items() const {
    RequireArray();
    std::vector<BasicJsonReader> items;
    items.reserve(_value->size());
    for (std::size_t i = 0; i < _value->size(); ++i) {
        items.emplace_back((*_value)[i], ChildPath(i));
    }
    return items;
}

template <typename J>
std::string BasicJsonReader<J>::String() const {
    if (!_value->is_string()) {
        Expected("a string");
    }
    return _value->template get<std::string>();
}

template <typename J>
bool BasicJsonReader<J>::Bool() const {
    if (!_value->is_boolean()) {
        Expected("true or false");
    }
    return _value->template get<bool>();
}

template <typename J>
std::int64_t BasicJsonReader<J>::Integer(std::int64_t min, std::int64_t max) const {
    return IntegerWithin(min, max,
                         min == std::numeric_limits<std::int64_t>::min() &&
                             max == std::numeric_limits<std::int64_t>::max());
}

template <typename J>
int BasicJsonReader<J>::Int(int min, int max) const {
    return static_cast<int>(IntegerWithin(
        min, max,
        min == std::numeric_limits<int>::min() && max == std::numeric_limits<int>::max()));
}

// A wrong kind names the range only when the caller narrowed it; a value out of range always
// does.
template <typename J>
std::int64_t BasicJsonReader<J>::IntegerWithin(std::int64_t min, std::int64_t max,
                                               bool typeRange) const {
    const std::string range = fmt::format("an integer from {} to {}", min, max);
    if (!_value->is_number_integer()) {
        Expected(typeRange ? std::string("an integer") : range);
    }
    if (_value->is_number_unsigned()) {
        const auto value = _value->template get<std::uint64_t>();
        if (max < 0 || value > static_cast<std::uint64_t>(max)) {
            Fail(fmt::format("expected {}, got {}", range, value));
        }
        return static_cast<std::int64_t>(value);
    }
    const auto value = _value->template get<std::int64_t>();
    if (value < min || value > max) {
        Fail(fmt::format("expected {}, got {}", range, value));
    }
    return value;
}

template <typename J>
double BasicJsonReader<J>::Number(double min, double max) const {
    const bool full =
        min == std::numeric_limits<double>::lowest() && max == std::numeric_limits<double>::max();
    return NumberWithin(
        min, max,
        full ? std::string("a finite number") : fmt::format("a number from {} to {}", min, max));
}

template <typename J>
float BasicJsonReader<J>::Float(float min, float max) const {
    const bool full =
        min == std::numeric_limits<float>::lowest() && max == std::numeric_limits<float>::max();
    return static_cast<float>(
        NumberWithin(min, max,
                     full ? std::string("a finite number within the float range")
                          : fmt::format("a number from {} to {}", min, max)));
}

template <typename J>
double BasicJsonReader<J>::NumberWithin(double min, double max, const std::string& what) const {
    if (!_value->is_number()) {
        Expected(what);
    }
    const double value = _value->template get<double>();
    if (!std::isfinite(value) || value < min || value > max) {
        Fail(fmt::format("expected {}, got {}", what, _value->dump()));
    }
    return value;
}

template <typename J>
std::vector<float> BasicJsonReader<J>::Floats(std::size_t count) const {
    RequireArray(count, count);
    std::vector<float> values;
    values.reserve(count);
    for (const BasicJsonReader& item : Items()) {
        values.push_back(item.Float());
    }
    return values;
}

template <typename J>
std::string BasicJsonReader<J>::String(std::string_view key, std::string fallback) const {
    const auto member = Find(key);
    return member ? member->String() : std::move(fallback);
}

template <typename J>
bool BasicJsonReader<J>::Bool(std::string_view key, bool fallback) const {
    const auto member = Find(key);
    return member ? member->Bool() : fallback;
}

template <typename J>
int BasicJsonReader<J>::Int(std::string_view key, int fallback) const {
    const auto member = Find(key);
    return member ? member->Int() : fallback;
}

template <typename J>
float BasicJsonReader<J>::Float(std::string_view key, float fallback) const {
    const auto member = Find(key);
    return member ? member->Float() : fallback;
}

template <typename J>
std::string BasicJsonReader<J>::ChildPath(std::string_view key) const {
    const std::string text = KeyText(key);
    if (_path.empty() || text.front() == '[') {
        return _path + text;
    }
    return _path + "." + text;
}

template <typename J>
std::string BasicJsonReader<J>::ChildPath(std::size_t index) const {
    return fmt::format("{}[{}]", _path, index);
}

template class BasicJsonReader<nlohmann::json>;
template class BasicJsonReader<nlohmann::ordered_json>;

}  // namespace engine
