/*
 * Checks and converts JSON values on behalf of callers, turning each refusal into a JsonReadError
 * that names the place in the document. Parse produces the document, a reader is put on its root,
 * and Get, Find, At, Items and Members hand out further readers that point into the same document
 * with a longer path. The typed readers check the kind first, then the range or content, and
 * report through Expected, Refuse or Fail. The optional overloads are Find followed by the typed
 * reader, so they share its checks and wording.
 */
#include "engine/base/JsonReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace engine {

namespace {

// Keys come from outside: anything but a plain name is quoted (control characters escaped) and
// cut short, so that a message stays one readable line.
std::string KeyText(std::string_view key) {
    // An empty key is not plain, so it shows up in the path as [""] instead of vanishing.
    const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    if (plain && key.size() <= 64) {
        return std::string(key);
    }
    std::string shown(key.substr(0, 40));
    // The cut at 40 counts bytes and can split a UTF-8 character. The replace handler puts a
    // substitute character there, where the default handler would throw in the middle of building
    // an error message. The true argument escapes everything outside ASCII.
    std::string quoted =
        nlohmann::json(shown).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    if (key.size() > 40) {
        // Inserted before the closing quote, so the dots stand inside the quoted text.
        quoted.insert(quoted.size() - 1, "...");
    }
    return "[" + quoted + "]";
}

// An empty path adds no prefix, so a problem at the root does not begin with a stray colon.
std::string Join(const std::string& path, const std::string& message) {
    return path.empty() ? message : path + ": " + message;
}

std::string KeyPath(const std::string& path, std::string_view key) {
    const std::string text = KeyText(key);
    // A quoted key brings its own brackets and takes no dot: "labels" with the key "two words"
    // gives labels["two words"], while "rect" gives labels.rect. A plain key cannot start with a
    // bracket, so testing the first character is enough.
    if (path.empty() || text.front() == '[') {
        return path + text;
    }
    return path + "." + text;
}

std::string IndexPath(const std::string& path, std::size_t index) {
    return fmt::format("{}[{}]", path, index);
}

// Where the parser is, so that a repeated key can be named by its path: one frame per open
// object or array.
struct ParseFrame {
    bool object = false;
    std::string path;
    std::string key;        // objects: the key whose value is being read
    std::size_t count = 0;  // arrays: the items read so far
    // The keys met so far in this object. Each object has its own set, so the same key in a nested
    // or sibling object is no repeat.
    std::set<std::string> keys;
};

// Names the value about to be read from the state of its parent. It must therefore run before the
// value's own frame is pushed. With no frame open the value is the root and the path is empty.
std::string NextItemPath(const std::vector<ParseFrame>& frames) {
    if (frames.empty()) {
        return {};
    }
    const ParseFrame& top = frames.back();
    return top.object ? KeyPath(top.path, top.key) : IndexPath(top.path, top.count);
}

// Moves the enclosing array on by one item; inside an object, or at the root, there is nothing to
// count. In [[1], 2] the end of the inner array raises the outer count from 0 to 1, so the 2 is
// item [1].
void ItemDone(std::vector<ParseFrame>& frames) {
    if (!frames.empty() && !frames.back().object) {
        ++frames.back().count;
    }
}

}  // namespace

// The base class is initialised before the members, so Join reads both strings before they are
// moved from.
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
typename BasicJsonReader<J>::Json BasicJsonReader<J>::Parse(std::string_view text, int maxDepth,
                                                            RepeatedKeys repeated) {
    using Event = typename Json::parse_event_t;
    const bool refuseRepeats = repeated == RepeatedKeys::Refuse;
    std::vector<ParseFrame> frames;
    const auto check = [&](int depth, Event event, Json& parsed) {
        const bool opens = event == Event::object_start || event == Event::array_start;
        // The parser passes the number of containers already open, which is 0 for the root. With
        // maxDepth 1, [1] passes and the inner array of [[1]] is refused. The check comes as the
        // container opens, before its contents are read.
        if (opens && depth >= maxDepth) {
            throw JsonReadError({}, fmt::format("nests deeper than {} levels", maxDepth));
        }
        // Returning true tells the parser to keep the value; false would drop it from the result.
        // Path tracking is only needed to name repeated keys, so it is skipped when the last one
        // wins.
        if (!refuseRepeats) {
            return true;
        }
        if (opens) {
            ParseFrame frame;
            frame.object = event == Event::object_start;
            frame.path = NextItemPath(frames);
            frames.push_back(std::move(frame));
        } else if (event == Event::object_end || event == Event::array_end) {
            // The pop comes first, so that ItemDone counts the finished container in its parent
            // and not in itself.
            frames.pop_back();
            ItemDone(frames);
        } else if (event == Event::key && !frames.empty()) {
            ParseFrame& top = frames.back();
            // For a key event the parser hands over the key itself as a string value. It is stored
            // before the repeat check because NextItemPath needs it for the value that follows.
            top.key = parsed.template get<std::string>();
            if (!top.keys.insert(top.key).second) {
                throw JsonReadError(KeyPath(top.path, top.key), "repeated key");
            }
        } else if (event == Event::value) {
            // This event comes for scalars only; objects and arrays are counted by their end
            // events, so no item counts twice.
            ItemDone(frames);
        }
        return true;
    };
    try {
        // A JsonReadError thrown by the callback is not one of the library's exceptions, so it
        // passes the catch below with its message and path unchanged.
        return Json::parse(text.begin(), text.end(), check);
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
        // Written with a fraction or an exponent, as in 2.0 or 2e3, a number is a float for the
        // library, and the integer readers refuse it even when its value is whole.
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
void BasicJsonReader<J>::Refuse(std::string_view what) const {
    std::string shown;
    if (_value->is_string()) {
        const auto& text = _value->template get_ref<const typename Json::string_t&>();
        // As in KeyText, the cut may split a UTF-8 character, hence the replace handler. Here text
        // outside ASCII is shown unescaped.
        shown = Json(text.substr(0, 40)).dump(-1, ' ', false, Json::error_handler_t::replace);
        if (text.size() > 40) {
            shown.insert(shown.size() - 1, "...");
        }
    } else {
        // A short array or object is shown whole ("[1, 0, 1]"), a long one by its kind.
        shown = _value->dump(-1, ' ', false, Json::error_handler_t::replace);
        if (shown.size() > 60) {
            shown = KindName(*_value);
        }
    }
    Fail(fmt::format("expected {}, got {}", what, shown));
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
            // Thrown directly because Fail would name this object, while the message has to name
            // the key inside it. The first unknown key in iteration order is the one reported.
            throw JsonReadError(ChildPath(key), "unknown key");
        }
    }
    return *this;
}

template <typename J>
const BasicJsonReader<J>& BasicJsonReader<J>::RequireNonEmptyObject(std::string_view what) const {
    if (!_value->is_object()) {
        Expected(what);
    }
    if (_value->empty()) {
        Refuse(what);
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
        // The path is that of the absent member, so a caller sees "entries[3].rect: missing" and
        // not just the parent.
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
std::vector<std::pair<std::string, BasicJsonReader<J>>> BasicJsonReader<J>::Members() const {
    RequireObject();
    std::vector<std::pair<std::string, BasicJsonReader>> members;
    members.reserve(_value->size());
    // Null members are included here, unlike in Find, so a caller that treats null as absent has
    // to test IsNull. An iterator is used because the key is needed beside the value.
    for (auto it = _value->begin(); it != _value->end(); ++it) {
        members.emplace_back(it.key(), BasicJsonReader(*it, ChildPath(it.key())));
    }
    return members;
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
    // Built before the checks because both refusals use it. Equal bounds of 3 read "an array of 3
    // items", not "3 to 3".
    const std::string what = min == max ? fmt::format("an array of {} items", min)
                                        : fmt::format("an array of {} to {} items", min, max);
    if (!_value->is_array()) {
        Expected(what);
    }
    if (_value->size() < min || _value->size() > max) {
        // Fail is used in place of Refuse so that the message gives the item count, not the
        // contents.
        Fail(fmt::format("expected {}, got {} items", what, _value->size()));
    }
    return *this;
}

template <typename J>
const BasicJsonReader<J>& BasicJsonReader<J>::RequireNonEmptyArray(std::string_view what) const {
    if (!_value->is_array()) {
        Expected(what);
    }
    if (_value->empty()) {
        Refuse(what);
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
    // The library's operator[] on a const array does not check the index, so it has to be checked
    // here first.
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
std::string BasicJsonReader<J>::NonEmptyString(std::string_view what) const {
    if (!_value->is_string()) {
        Expected(what);
    }
    std::string text = _value->template get<std::string>();
    if (text.empty()) {
        Refuse(what);
    }
    return text;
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
    // The last argument tells IntegerWithin that the caller left the full range, so a wrong kind
    // is reported without two very long limits.
    return IntegerWithin(min, max,
                         min == std::numeric_limits<std::int64_t>::min() &&
                             max == std::numeric_limits<std::int64_t>::max());
}

template <typename J>
int BasicJsonReader<J>::Int(int min, int max) const {
    // The cast loses nothing, since the bounds are ints and the value has been checked against
    // them.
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
        // The comparison stays unsigned because 18446744073709551615 read as a signed number would
        // become -1 and could pass. A negative max is tested first, as its cast would turn into a
        // huge limit, and min is cast only when positive for the same reason.
        const auto value = _value->template get<std::uint64_t>();
        // A non-negative number is unsigned for the JSON library: it can still fall short of a
        // positive minimum.
        if (max < 0 || value > static_cast<std::uint64_t>(max) ||
            (min > 0 && value < static_cast<std::uint64_t>(min))) {
            Fail(fmt::format("expected {}, got {}", range, value));
        }
        return static_cast<std::int64_t>(value);
    }
    // Parsed negative numbers arrive here, as do values of either sign when the Json was built in
    // code from a signed type.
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
    // The bounds are checked as doubles before the cast, so 1e39 is refused and never becomes
    // infinity. A value within the range is still rounded to the nearest float precision.
    return static_cast<float>(
        NumberWithin(min, max,
                     full ? std::string("a finite number within the float range")
                          : fmt::format("a number from {} to {}", min, max)));
}

template <typename J>
double BasicJsonReader<J>::NumberWithin(double min, double max, const std::string& what) const {
    // Integers are accepted too, so 3 reads as 3.0.
    if (!_value->is_number()) {
        Expected(what);
    }
    const double value = _value->template get<double>();
    // NaN compares false with both bounds, so only the isfinite test catches it.
    if (!std::isfinite(value) || value < min || value > max) {
        Fail(fmt::format("expected {}, got {}", what, _value->dump()));
    }
    return value;
}

template <typename J>
std::vector<float> BasicJsonReader<J>::Floats(std::size_t count) const {
    // The count is checked for the whole array first; after that a bad item is reported under its
    // own index, such as "rect[1]".
    RequireArray(count, count);
    std::vector<float> values;
    values.reserve(count);
    for (const BasicJsonReader& item : Items()) {
        values.push_back(item.Float());
    }
    return values;
}

template <typename J>
std::size_t BasicJsonReader<J>::Choice(const std::vector<std::string_view>& names) const {
    std::string what;
    std::size_t index = 0;
    for (const std::string_view name : names) {
        if (index > 0) {
            // The last name is joined by "or" and the earlier ones by commas; a single name gets
            // neither.
            what += index + 1 == names.size() ? " or " : ", ";
        }
        what += fmt::format("\"{}\"", name);
        ++index;
    }
    if (!_value->is_string()) {
        Expected(what);
    }
    const auto& text = _value->template get_ref<const typename Json::string_t&>();
    // The match is exact, including case. If names holds duplicates, the index of the first is
    // returned.
    const auto found = std::find(names.begin(), names.end(), text);
    if (found == names.end()) {
        Refuse(what);
    }
    return static_cast<std::size_t>(found - names.begin());
}

template <typename J>
std::string BasicJsonReader<J>::String(std::string_view key, std::string fallback) const {
    const auto member = Find(key);
    // The fallback covers only an absent or null member. One of the wrong kind still throws, under
    // the member's own path.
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
    // Int is called with its default bounds, so a narrower range has to be checked by the caller
    // or read through Find.
    return member ? member->Int() : fallback;
}

template <typename J>
float BasicJsonReader<J>::Float(std::string_view key, float fallback) const {
    const auto member = Find(key);
    return member ? member->Float() : fallback;
}

template <typename J>
std::string BasicJsonReader<J>::ChildPath(const std::string& parent, std::string_view key) {
    return KeyPath(parent, key);
}

template <typename J>
std::string BasicJsonReader<J>::ChildPath(const std::string& parent, std::size_t index) {
    return IndexPath(parent, index);
}

template <typename J>
std::string BasicJsonReader<J>::ChildPath(std::string_view key) const {
    return KeyPath(_path, key);
}

template <typename J>
std::string BasicJsonReader<J>::ChildPath(std::size_t index) const {
    return IndexPath(_path, index);
}

// The member templates are defined in this source file, and the header declares both
// instantiations extern. Without these lines their users would not link, and a reader for a
// further Json type needs its own line here.
template class BasicJsonReader<nlohmann::json>;
template class BasicJsonReader<nlohmann::ordered_json>;

}  // namespace engine
