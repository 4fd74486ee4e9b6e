/*
 * Pins what a parsed JSON document yields when it is read through views that remember their path,
 * down to the exact wording of each refusal. The usual flow is to parse a literal into a document,
 * wrap it in a reader and walk down with Get and At, each step adding to the path that an error
 * later shows. Failing reads go through ErrorOf, so one string comparison checks both the place
 * and the complaint. The documents stay in named locals for as long as readers made from them are
 * in use.
 */
#include "engine/base/JsonReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace {

using Json = JsonReader::Json;

// The message of the JsonReadError `read` throws, or "<no error>".
std::string ErrorOf(const std::function<void()>& read) {
    // Only JsonReadError becomes text. Another exception type escapes and fails the test, so an
    // error of the underlying JSON library that leaks through cannot pass for a refusal.
    try {
        read();
    } catch (const JsonReadError& error) {
        return error.what();
    }
    return "<no error>";
}

TEST(JsonReader, ReadsTypedValuesAlongKeyPaths) {
    const Json doc = JsonReader::Parse(R"({
        "name": "Lamp", "visible": true, "count": 3, "scale": 0.5,
        "position": [1, 2.5, -3], "frames": [{"name": "a"}, {"name": "b"}], "note": null})");
    const JsonReader root(doc);
    EXPECT_EQ(root.Get("name").String(), "Lamp");
    EXPECT_TRUE(root.Get("visible").Bool());
    // The two arguments are the allowed range, here 0 to 10, so 3 passes.
    EXPECT_EQ(root.Get("count").Int(0, 10), 3);
    EXPECT_FLOAT_EQ(root.Get("scale").Float(), 0.5f);
    // The argument is the exact item count. The items 1 and -3 are written as integers and still
    // read as floats.
    EXPECT_EQ(root.Get("position").Floats(3), (std::vector<float>{1.0f, 2.5f, -3.0f}));
    std::vector<std::string> names;
    for (const JsonReader& frame : root.Get("frames").Items()) {
        names.push_back(frame.Get("name").String());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    // Keys are joined with dots and array positions are put in brackets, with no dot in front of
    // the first key.
    EXPECT_EQ(root.Get("frames").At(1).Get("name").Path(), "frames[1].name");
    // Optional members: absent and null give the fallback, a present one must have the type.
    EXPECT_EQ(root.String("note", "none"), "none");
    EXPECT_EQ(root.Int("absent", 7), 7);
    // A null member counts as absent for Has and Find, although Get still reaches it and can
    // report it as null.
    EXPECT_FALSE(root.Has("note"));
    EXPECT_FALSE(root.Find("note").has_value());
    EXPECT_TRUE(root.Get("note").IsNull());
    // The fallback covers only absent and null. Here count is 3, so asking for a string is an
    // error and "x" is not returned.
    EXPECT_EQ(ErrorOf([&] { (void)root.String("count", "x"); }),
              "count: expected a string, got an integer");
}

TEST(JsonReader, RefusalsNameThePathAndWhatWasExpected) {
    // In a raw literal the \n of the last key reaches the parser as a JSON escape, so the parsed
    // key holds a real newline.
    const Json doc = JsonReader::Parse(R"({
        "entries": [{"rect": [0, 0, 4]}, {"size": -1, "alpha": 1.5, "width": 2.5, "big": 1e300,
                     "huge": 18446744073709551615, "flag": "yes", "label": null}],
        "weird key\n": 1})");
    const JsonReader root(doc);
    // This reader already carries the path entries[1], which is why the reads made through it
    // below report their full place in the document.
    const JsonReader second = root.Get("entries").At(1);
    // The read is stored as a callable because it must not throw while the table is being built;
    // it runs later, inside ErrorOf. The lambdas hold root and second by reference, so both must
    // outlive the table.
    struct Case {
        std::function<void()> read;
        std::string message;
    };
    // The JSON library stores non-negative integers as unsigned and negative ones as signed, so
    // the lower bound is tried on both kinds: -1 against 0 to 100, and 4 and 0 against ranges that
    // start at 5 and 1. The value of huge is 2^64 - 1; squeezed into a signed integer it would
    // turn into -1 and pass the range check, so it must be refused and printed in full.
    const std::vector<Case> cases = {
        {[&] { (void)root.Get("entries").At(0).Get("rect").Floats(4); },
         "entries[0].rect: expected an array of 4 items, got 3 items"},
        {[&] { (void)root.Get("entries").At(0).Get("name"); }, "entries[0].name: missing"},
        {[&] { (void)root.Get("entries").At(2); }, "entries[2]: missing"},
        {[&] { (void)second.Get("size").Int(0, 100); },
         "entries[1].size: expected an integer from 0 to 100, got -1"},
        {[&] { (void)root.Get("entries").At(0).Get("rect").At(2).Int(5, 10); },
         "entries[0].rect[2]: expected an integer from 5 to 10, got 4"},
        {[&] { (void)root.Get("entries").At(0).Get("rect").At(0).Int(1, 10); },
         "entries[0].rect[0]: expected an integer from 1 to 10, got 0"},
        {[&] { (void)second.Get("width").Int(); },
         "entries[1].width: expected an integer, got a number"},
        {[&] { (void)second.Get("huge").Int(); },
         "entries[1].huge: expected an integer from -2147483648 to 2147483647, got "
         "18446744073709551615"},
        {[&] { (void)second.Get("alpha").Float(0.0f, 1.0f); },
         "entries[1].alpha: expected a number from 0 to 1, got 1.5"},
        // Finite as a double, infinite as a float.
        {[&] { (void)second.Get("big").Float(); },
         "entries[1].big: expected a finite number within the float range, got 1e+300"},
        {[&] { (void)second.Get("flag").Bool(); },
         "entries[1].flag: expected true or false, got a string"},
        {[&] { (void)second.Get("label").String(); },
         "entries[1].label: expected a string, got null"},
        {[&] { (void)second.Get("flag").Get("x"); },
         "entries[1].flag: expected an object, got a string"},
        {[&] { (void)second.Size(); }, "entries[1]: expected an array, got an object"},
        // A key from outside is quoted, control characters escaped.
        {[&] { root.RequireOnlyKeys({"entries"}); }, "[\"weird key\\n\"]: unknown key"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(c.read), c.message);
    }
}

TEST(JsonReader, ErrorsKeepPathAndProblemApart) {
    const Json doc = Json::parse(R"({"a": {"b": "x"}})");
    // The name handed to the reader, "settings", becomes the first part of the path, ahead of the
    // keys a and b.
    try {
        (void)JsonReader(doc, "settings").Get("a").Get("b").Int();
        FAIL() << "accepted";
    } catch (const JsonReadError& error) {
        EXPECT_EQ(error.Path(), "settings.a.b");
        // The problem comes without the path, whereas the text that ErrorOf returns has both
        // joined by a colon.
        EXPECT_EQ(error.Problem(), "expected an integer, got a string");
    }
}

TEST(JsonReader, ParseRefusesBadTextHugeNumbersAndDeepNesting) {
    // Calling rfind with position 0 tests for a prefix. Only our own prefix is pinned, since the
    // rest of the message is the parser's wording.
    EXPECT_EQ(ErrorOf([] { (void)JsonReader::Parse("{\"a\": 1,}"); }).rfind("not valid JSON: ", 0),
              0u);
    // nlohmann reports these as out_of_range rather than as a parse error.
    EXPECT_EQ(ErrorOf([] { (void)JsonReader::Parse("[1e999]"); }).rfind("not valid JSON: ", 0), 0u);
    // Ten arrays inside each other: a limit of 9 refuses them and a limit of 10 accepts them, so
    // the limit is the deepest level allowed. The outermost array then holds one item.
    const std::string deep = std::string(10, '[') + std::string(10, ']');
    EXPECT_EQ(ErrorOf([&] { (void)JsonReader::Parse(deep, 9); }), "nests deeper than 9 levels");
    EXPECT_EQ(JsonReader::Parse(deep, 10).size(), 1u);
    // Objects count as levels too, including the empty innermost one: the root and three nested
    // values make 4, one more than the limit of 3.
    const std::string objects = R"({"a":{"a":{"a":{}}}})";
    EXPECT_EQ(ErrorOf([&] { (void)JsonReader::Parse(objects, 3); }), "nests deeper than 3 levels");
}

TEST(JsonReader, RepeatedKeysAreRefusedWithTheirPathWhenAsked) {
    const std::string text = R"({"a": [1, {"b": 2}, [3, {"c": 4, "c": 5}]], "d": 6})";
    EXPECT_EQ(JsonReader::Parse(text)["a"][2][1]["c"], 5) << "by default the last one wins";
    // The 64 is the nesting limit, spelled out here to reach the argument after it. The path leads
    // through the array positions to the object that holds both c members.
    EXPECT_EQ(ErrorOf([&] { (void)JsonReader::Parse(text, 64, RepeatedKeys::Refuse); }),
              "a[2][1].c: repeated key");
    // The object under the first x is opened and closed before the second x arrives, so the keys
    // seen in the outer object must still be known after an inner one ends.
    EXPECT_EQ(ErrorOf([] {
                  (void)OrderedJsonReader::Parse(R"({"x": {"y": 1}, "x": 2})", 64,
                                                 RepeatedKeys::Refuse);
              }),
              "x: repeated key");
    // The same key in two objects is no repeat.
    const Json fine =
        JsonReader::Parse(R"([{"k": 1}, {"k": 2, "l": {"k": 3}}])", 64, RepeatedKeys::Refuse);
    EXPECT_EQ(fine[1]["l"]["k"], 3);
}

TEST(JsonReader, ChoicesMembersAndTheCallersOwnChecks) {
    // The keys are deliberately not in alphabetical order, so the loop over Members at the end can
    // tell document order from sorted order.
    const OrderedJsonReader::Json doc =
        OrderedJsonReader::Parse(R"({"zeta": "box", "alpha": "cone", "mid": 3,
                                     "long": "0123456789012345678901234567890123456789xyz"})");
    const OrderedJsonReader root(doc);
    // Choice returns the position in the list given by the caller: "box" is the second entry,
    // hence 1.
    EXPECT_EQ(root.Get("zeta").Choice({"quad", "box"}), 1u);
    EXPECT_EQ(ErrorOf([&] {
                  (void)root.Get("alpha").Choice({"quad", "box", "plane"});
              }),
              "alpha: expected \"quad\", \"box\" or \"plane\", got \"cone\"");
    // With a single option the list has no "or", and a value of the wrong type is reported by its
    // type instead of its content.
    EXPECT_EQ(ErrorOf([&] { (void)root.Get("mid").Choice({"quad"}); }),
              "mid: expected \"quad\", got an integer");
    // Refuse is for rules that only the caller knows: 3 is a valid integer, and the message
    // supplies the path and the value around the caller's words.
    EXPECT_EQ(ErrorOf([&] { root.Get("mid").Refuse("an even number"); }),
              "mid: expected an even number, got 3");
    // The string has 43 characters; the message shows the first 40 and marks the cut with dots.
    EXPECT_EQ(ErrorOf([&] { root.Get("long").Refuse("a short name"); }),
              "long: expected a short name, got \"0123456789012345678901234567890123456789...\"");
    // A short array is printed whole in the message. The one with 24 numbers would take 64
    // characters, so only its type is named.
    const Json shapes = Json::parse(R"({"size": [1, 0, 1], "many": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                        11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24]})");
    EXPECT_EQ(ErrorOf([&] { JsonReader(shapes).Get("size").Refuse("no zero size"); }),
              "size: expected no zero size, got [1,0,1]");
    EXPECT_EQ(ErrorOf([&] { JsonReader(shapes).Get("many").Refuse("fewer"); }),
              "many: expected fewer, got an array");
    // Each check can fail in two ways. A value of the right type that is empty is shown as it is,
    // such as {} or [], while a value of another type is named by its type.
    const Json empties = Json::parse(R"({"o": {}, "a": [], "s": "", "n": 1})");
    const JsonReader e(empties);
    EXPECT_EQ(ErrorOf([&] { e.Get("o").RequireNonEmptyObject("a map of states"); }),
              "o: expected a map of states, got {}");
    EXPECT_EQ(ErrorOf([&] { e.Get("a").RequireNonEmptyObject("a map of states"); }),
              "a: expected a map of states, got an array");
    EXPECT_EQ(ErrorOf([&] { e.Get("a").RequireNonEmptyArray("a list of keys"); }),
              "a: expected a list of keys, got []");
    EXPECT_EQ(ErrorOf([&] { (void)e.Get("s").NonEmptyString("a view name"); }),
              "s: expected a view name, got \"\"");
    EXPECT_EQ(ErrorOf([&] { (void)e.Get("n").NonEmptyString("a view name"); }),
              "n: expected a view name, got an integer");
    std::vector<std::string> order;
    // At the top level a member's path is just its key, so each entry reads key=key in the order
    // of the text.
    for (const auto& [key, member] : root.Members()) {
        order.push_back(key + "=" + member.Path());
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"zeta=zeta", "alpha=alpha", "mid=mid", "long=long"}));
}

}  // namespace
}  // namespace engine
