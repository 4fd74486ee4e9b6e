// Fuzzes the localisation table reader. Bad documents must fail with LocalizationError and
// nothing else. A table that reads must have a current language among its languages, answer
// every term it holds, and, written back in the documented form, read as the same table.
#include "engine/ui/LocalizationTable.h"
#include "fuzz/FuzzSupport.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace {

using engine::LocalizationTable;
using Json = nlohmann::ordered_json;
using Texts = std::map<std::string, std::map<std::string, std::string>>;

// The terms of each language, read back through the public surface from the document itself
// (the table does not list its terms). The table's current language is the same after.
Texts Collect(LocalizationTable& table, const Json& document) {
    const std::string current = table.CurrentLanguage();
    Texts texts;
    for (const std::string& language : table.Languages()) {
        fuzz::Check(table.SetCurrentLanguage(language), "every listed language can be chosen");
        auto& own = texts[language];
        for (const auto& [other, terms] : document["languages"].items()) {
            for (const auto& [term, value] : terms.items()) {
                std::string text;
                if (table.TryGet(term, text)) {
                    own[term] = text;
                    fuzz::Check(table.Get(term) == text && table.HasTerm(term),
                                "Get and HasTerm agree with TryGet");
                } else {
                    fuzz::Check(table.Get(term) == LocalizationTable::MissingText(term),
                                "a missing term reads as the missing text");
                }
            }
        }
    }
    fuzz::Check(table.SetCurrentLanguage(current), "the current language can be chosen again");
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<LocalizationTable> table;
    try {
        table = LocalizationTable::Parse(text);
    } catch (const engine::LocalizationError&) {
        return 0;
    }
    fuzz::Check(!table->Languages().empty(), "a table has a language");
    fuzz::Check(table->HasLanguage(table->CurrentLanguage()),
                "the current language is one of the languages");

    // What was read is valid JSON by now, so the document can be walked for its terms.
    const Json document = Json::parse(text);
    const Texts texts = Collect(*table, document);
    for (const auto& [language, terms] : document["languages"].items()) {
        for (const auto& [term, value] : terms.items()) {
            fuzz::Check(texts.at(language).at(term) == value.get<std::string>(),
                        "each language answers its own terms with its own texts", term);
        }
    }

    Json written = Json::object();
    written["default"] = table->CurrentLanguage();
    Json languages = Json::object();
    for (const std::string& language : table->Languages()) {
        Json terms = Json::object();
        for (const auto& [term, value] : texts.at(language)) {
            terms[term] = value;
        }
        languages[language] = terms;
    }
    written["languages"] = languages;
    const std::string writtenText = written.dump();

    std::optional<LocalizationTable> again;
    try {
        again = LocalizationTable::Parse(writtenText);
    } catch (const engine::LocalizationError& error) {
        fuzz::Violation("a table that reads, written back, reads again", error.what());
    }
    fuzz::Check(again->Languages() == table->Languages() &&
                    again->CurrentLanguage() == table->CurrentLanguage() &&
                    Collect(*again, written) == texts,
                "a table that reads, written back, reads as the same table", writtenText);
    return 0;
}
