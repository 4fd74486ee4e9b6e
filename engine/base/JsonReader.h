#pragma once
// Strict, typed reading of JSON from outside (catalogues, settings, component data, host
// messages). A reader is a view of one value that knows the value's key path from the document's
// root ("entries[3].rect[1]"), and every refusal has one wording:
//   "<path>: expected <what>, got <kind>"   (a wrong type or a value out of range)
//   "<path>: missing"                       (a required key that is absent)
//   "<path>: unknown key"                   (a key the reader does not know, where that is refused)
//   "<path>: repeated key"                  (a key twice in one object, where that is refused)
// thrown as a JsonReadError; callers that have their own error type wrap it with their prefix
// ("catalogue pack/catalog.json: entries[3].rect: expected ..."). Nothing is converted silently:
// an integer reader refuses 2.5, a float reader a number past the float range, a string reader
// null. A key whose value is null counts as absent for the optional readers.
// Readers hold a reference into the document, which must outlive them. JsonReader reads
// nlohmann::json, OrderedJsonReader nlohmann::ordered_json (documents whose key order matters).
// The records have their own reader and writer (module/records): this is for everything else.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class JsonReadError : public std::runtime_error {
public:
    // `path` is empty when the problem is the whole text (not JSON at all).
    JsonReadError(std::string path, std::string problem);

    [[nodiscard]] const std::string& Path() const { return _path; }
    [[nodiscard]] const std::string& Problem() const { return _problem; }

private:
    std::string _path;
    std::string _problem;
};

// Whether Parse lets the last of two same keys in one object win (nlohmann's way) or refuses the
// text. Files people write by hand refuse them: a repeated key is nearly always a mistake.
enum class RepeatedKeys { LastWins, Refuse };

template <typename JsonType>
class BasicJsonReader {
public:
    using Json = JsonType;

    // `path` names `value` in messages; empty for the document's root.
    explicit BasicJsonReader(const Json& value, std::string path = {});

    // Parses `text` as one JSON value that nests at most `maxDepth` arrays and objects deep, so
    // that no input can exhaust the stack. Throws JsonReadError with an empty path:
    // "not valid JSON: <where the parser stopped>" (also for numbers too large for a double),
    // "nests deeper than <maxDepth> levels"; with RepeatedKeys::Refuse also
    // "<path of the second>: repeated key".
    [[nodiscard]] static Json Parse(std::string_view text, int maxDepth = 64,
                                    RepeatedKeys repeated = RepeatedKeys::LastWins);

    // The path text of a member or an item of the value at `parent` ("entries[3].rect"; a key
    // that is not a plain name is quoted: `labels["two words"]`), as readers and errors name it.
    [[nodiscard]] static std::string ChildPath(const std::string& parent, std::string_view key);
    [[nodiscard]] static std::string ChildPath(const std::string& parent, std::size_t index);

    // "null", "true or false", "an integer", "a number", "a string", "an array", "an object".
    [[nodiscard]] static std::string_view KindName(const Json& value);

    [[nodiscard]] const std::string& Path() const { return _path; }
    [[nodiscard]] const Json& Value() const { return *_value; }
    [[nodiscard]] bool IsNull() const { return _value->is_null(); }

    [[noreturn]] void Fail(std::string_view problem) const;
    // "<path>: expected <what>, got <kind of this value>".
    [[noreturn]] void Expected(std::string_view what) const;
    // "<path>: expected <what>, got <this value>" (strings quoted and cut short, arrays and
    // objects shown whole when short, by their kind otherwise): for a value of the right kind
    // that a check of the caller's refuses.
    [[noreturn]] void Refuse(std::string_view what) const;

    // Objects. Each requires this value to be an object.
    const BasicJsonReader& RequireObject() const;
    // Refuses keys other than `allowed` ("<path>.<key>: unknown key").
    const BasicJsonReader& RequireOnlyKeys(std::initializer_list<std::string_view> allowed) const;
    // An object with at least one member: "expected <what>, got <kind>" for another kind,
    // "expected <what>, got {}" for an empty one.
    const BasicJsonReader& RequireNonEmptyObject(std::string_view what) const;
    // Present and not null.
    [[nodiscard]] bool Has(std::string_view key) const;
    // The member `key`; "<path>.<key>: missing" when it is absent (a null member is returned).
    [[nodiscard]] BasicJsonReader Get(std::string_view key) const;
    // The member `key`, or nothing when it is absent or null.
    [[nodiscard]] std::optional<BasicJsonReader> Find(std::string_view key) const;
    // Every member in the document's order (ordered_json) or key order (json).
    [[nodiscard]] std::vector<std::pair<std::string, BasicJsonReader>> Members() const;

    // Arrays. Each requires this value to be an array.
    const BasicJsonReader& RequireArray() const;
    // An array of `min` to `max` items ("expected an array of 2 to 4 items, got 5 items").
    const BasicJsonReader& RequireArray(std::size_t min, std::size_t max) const;
    // The same for an array with at least one item ("got []").
    const BasicJsonReader& RequireNonEmptyArray(std::string_view what) const;
    [[nodiscard]] std::size_t Size() const;
    [[nodiscard]] BasicJsonReader At(std::size_t index) const;
    [[nodiscard]] std::vector<BasicJsonReader> Items() const;

    // Values.
    [[nodiscard]] std::string String() const;
    // A string that is not empty: "expected <what>, got <kind>" for another kind, "got \"\""
    // for an empty one.
    [[nodiscard]] std::string NonEmptyString(std::string_view what) const;
    [[nodiscard]] bool Bool() const;
    // A whole number (no fraction, no exponent form of a fraction) within [min, max].
    [[nodiscard]] std::int64_t Integer(
        std::int64_t min = std::numeric_limits<std::int64_t>::min(),
        std::int64_t max = std::numeric_limits<std::int64_t>::max()) const;
    [[nodiscard]] int Int(int min = std::numeric_limits<int>::min(),
                          int max = std::numeric_limits<int>::max()) const;
    // A finite number within [min, max].
    [[nodiscard]] double Number(double min = std::numeric_limits<double>::lowest(),
                                double max = std::numeric_limits<double>::max()) const;
    // A finite number within [min, max] and within the float range (a double past it would
    // become infinity).
    [[nodiscard]] float Float(float min = std::numeric_limits<float>::lowest(),
                              float max = std::numeric_limits<float>::max()) const;
    // An array of exactly `count` finite floats ("[x, y, z]").
    [[nodiscard]] std::vector<float> Floats(std::size_t count) const;
    // The index of this string among `names`: "expected \"a\", \"b\" or \"c\", got \"d\"".
    [[nodiscard]] std::size_t Choice(const std::vector<std::string_view>& names) const;

    // Optional members: the fallback when `key` is absent or null, the typed value otherwise.
    [[nodiscard]] std::string String(std::string_view key, std::string fallback) const;
    [[nodiscard]] bool Bool(std::string_view key, bool fallback) const;
    [[nodiscard]] int Int(std::string_view key, int fallback) const;
    [[nodiscard]] float Float(std::string_view key, float fallback) const;

private:
    [[nodiscard]] std::int64_t IntegerWithin(std::int64_t min, std::int64_t max,
                                             bool typeRange) const;
    [[nodiscard]] double NumberWithin(double min, double max, const std::string& what) const;
    [[nodiscard]] std::string ChildPath(std::string_view key) const;
    [[nodiscard]] std::string ChildPath(std::size_t index) const;

    const Json* _value;
    std::string _path;
};

// Both are instantiated once, in JsonReader.cpp.
extern template class BasicJsonReader<nlohmann::json>;
extern template class BasicJsonReader<nlohmann::ordered_json>;
using JsonReader = BasicJsonReader<nlohmann::json>;
using OrderedJsonReader = BasicJsonReader<nlohmann::ordered_json>;

}  // namespace engine
