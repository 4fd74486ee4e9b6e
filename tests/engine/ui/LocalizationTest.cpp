/*
 * These tests pin down how the localization table picks a language, looks up terms and refuses
 * malformed input. Most tables are parsed from JSON text, and one is filled in code through
 * SetText. Each test then reads the table back through its current language, which decides what
 * Get and HasTerm answer. A term the current language lacks comes back as a visible marker and is
 * not borrowed from another language.
 */
#include "engine/ui/LocalizationTable.h"
#include "tests/support/KeepConnection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// German stands first while the default is English, so a table that ignored the default would
// start in the wrong language. "Next" exists in English alone, which gives the missing-text check
// its case.
constexpr const char* Table = R"({
    "default": "English",
    "languages": {
        "German": {"Animals": "Tiere"},
        "English": {"Animals": "Animals", "Next": "Next"}
    }
})";

TEST(LocalizationTest, TermsReadInTheCurrentLanguage) {
    LocalizationTable table = LocalizationTable::Parse(Table);
    EXPECT_EQ(table.CurrentLanguage(), "English");
    EXPECT_EQ(table.Languages(), (std::vector<std::string>{"German", "English"}));
    EXPECT_EQ(table.Get("Animals"), "Animals");

    std::vector<std::string> changes;
    // Subscribed before both switches, so the refused one to "Klingon" would show up in the list
    // if it fired the event.
    engine::testing::KeepConnection(
        table.onLanguageChanged.Subscribe([&](const std::string& l) { changes.push_back(l); }));
    EXPECT_TRUE(table.SetCurrentLanguage("German"));
    EXPECT_EQ(table.Get("Animals"), "Tiere");
    EXPECT_EQ(table.Get("Next"), "[missing: Next]") << "no fallback hides a missing text";
    EXPECT_FALSE(table.HasTerm("Next"));
    EXPECT_FALSE(table.SetCurrentLanguage("Klingon"));
    EXPECT_EQ(table.CurrentLanguage(), "German");
    EXPECT_EQ(changes, (std::vector<std::string>{"German"}));
}

TEST(LocalizationTest, DefaultIsTheFirstLanguageWhenNotGiven) {
    // With no "default" key the first language listed becomes current.
    const LocalizationTable table =
        LocalizationTable::Parse(R"({"languages": {"French": {"Yes": "Oui"}}})");
    EXPECT_EQ(table.CurrentLanguage(), "French");
    EXPECT_EQ(table.Get("Yes"), "Oui");
    EXPECT_EQ(table.Get("No"), LocalizationTable::MissingText("No"));
}

TEST(LocalizationTest, MalformedTablesAreRefusedWithTheReason) {
    // Each pair is an input and the start of its error message. The number 4e999 fits JSON's
    // grammar but overflows a double, and it has to be refused as invalid JSON before the check
    // that a text is a string.
    const std::pair<const char*, const char*> cases[] = {
        {"{", "not valid JSON: "},
        {R"({"languages": {"English": {"Animals": 4e999}}})", "not valid JSON: "},
        {"[]", "expected an object, got an array"},
        {R"({"languages": {}})",
         "languages: expected an object with at least one language, got {}"},
        {R"({"languages": {"": {}}})",
         "languages[\"\"]: expected a language name, got an empty key"},
        {R"({"languages": {"English": ["Animals"]}})",
         "languages.English: expected an object of terms to texts, got an array"},
        {R"({"languages": {"English": {"Animals": 3}}})",
         "languages.English.Animals: expected a string, got an integer"},
        {R"({"default": "German", "languages": {"English": {}}})",
         "default: expected the name of one of the languages, got \"German\""},
        {R"({"languages": {"English": {}}, "terms": {}})", "terms: unknown key"},
    };
    for (const auto& [json, message] : cases) {
        try {
            (void)LocalizationTable::Parse(json);
            ADD_FAILURE() << json << ": accepted";
        } catch (const LocalizationError& error) {
            // The whole message, or its start where the parser's own words follow.
            const std::string expected = std::string("Localization table: ") + message;
            // Cutting the message to the expected length makes this a prefix check, so longer
            // messages pass too.
            EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected) << json;
        }
    }
    EXPECT_THROW((void)LocalizationTable::LoadFile("no-such-table.json"), LocalizationError);
}

TEST(LocalizationTest, TextsCanBeAddedInCode) {
    LocalizationTable table;
    EXPECT_EQ(table.Get("A"), "[missing: A]");
    // The first language added to an empty table becomes current, and adding Dutch afterwards does
    // not change that.
    table.SetText("English", "A", "Alpha");
    table.SetText("Dutch", "A", "Alfa");
    EXPECT_EQ(table.CurrentLanguage(), "English");
    EXPECT_EQ(table.Get("A"), "Alpha");
    EXPECT_TRUE(table.SetCurrentLanguage("Dutch"));
    EXPECT_EQ(table.Get("A"), "Alfa");
}

}  // namespace
}  // namespace engine
