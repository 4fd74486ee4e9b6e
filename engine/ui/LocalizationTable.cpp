/*
 * Reads a JSON document into a map of languages to terms and answers lookups in the current
 * language. Parse builds the whole table before returning it, so a bad document yields an
 * exception and no half-filled table. Lookups go through TryGet; Get adds the visible marker for a
 * missing term. The language order is held apart from the map, which sorts by name.
 */
#include "engine/ui/LocalizationTable.h"

#include "engine/base/JsonReader.h"

#include <fstream>
#include <sstream>

namespace engine {

namespace {
[[noreturn]] void Fail(const std::string& message) {
    throw LocalizationError("Localization table: " + message);
}
}  // namespace

LocalizationTable LocalizationTable::Parse(std::string_view text) {
    LocalizationTable table;
    try {
        const OrderedJsonReader::Json document = OrderedJsonReader::Parse(text);
        const OrderedJsonReader root(document);
        root.RequireOnlyKeys({"default", "languages"});
        const OrderedJsonReader languages = root.Get("languages");
        languages.RequireNonEmptyObject("an object with at least one language");
        for (const auto& [language, terms] : languages.Members()) {
            if (language.empty()) {
                terms.Fail("expected a language name, got an empty key");
            }
            if (!terms.Value().is_object()) {
                terms.Expected("an object of terms to texts");
            }
            table._order.push_back(language);
            auto& texts = table._texts[language];
            for (const auto& [term, value] : terms.Members()) {
                texts[term] = value.String();
            }
        }
        // The first language listed is current unless "default" names another; the check for a
        // non-empty object above is what makes front() valid.
        table._current = table._order.front();
        if (const auto fallback = root.Find("default")) {
            if (!fallback->Value().is_string()) {
                fallback->Expected("the name of a language");
            }
            const std::string name = fallback->String();
            // Refusing an unknown default here means a parsed table's current language is one it
            // holds.
            if (!table.HasLanguage(name)) {
                fallback->Refuse("the name of one of the languages");
            }
            table._current = name;
        }
    } catch (const JsonReadError& error) {
        // Reader errors are rethrown as LocalizationError, so callers have one type to catch.
        Fail(error.what());
    }
    return table;
}

LocalizationTable LocalizationTable::LoadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Fail("cannot read '" + path + "'");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str());
}

std::string LocalizationTable::MissingText(std::string_view term) {
    return "[missing: " + std::string(term) + "]";
}

bool LocalizationTable::TryGet(std::string_view term, std::string& text) const {
    const auto language = _texts.find(_current);
    // True for a new table that has no language yet; the caller's text is left as it was.
    if (language == _texts.end()) {
        return false;
    }
    // The inner map's std::less<> allows a lookup by string_view without building a string.
    const auto found = language->second.find(term);
    if (found == language->second.end()) {
        return false;
    }
    text = found->second;
    return true;
}

std::string LocalizationTable::Get(std::string_view term) const {
    std::string text;
    return TryGet(term, text) ? text : MissingText(term);
}

bool LocalizationTable::HasTerm(std::string_view term) const {
    std::string ignored;
    return TryGet(term, ignored);
}

bool LocalizationTable::HasLanguage(const std::string& language) const {
    return _texts.count(language) != 0;
}

bool LocalizationTable::SetCurrentLanguage(const std::string& language) {
    if (!HasLanguage(language)) {
        return false;
    }
    // Choosing the current language again succeeds but raises no event, so listeners do not
    // refresh for nothing.
    if (language != _current) {
        _current = language;
        onLanguageChanged.Raise(_current);
    }
    return true;
}

void LocalizationTable::SetText(const std::string& language, const std::string& term,
                                std::string text) {
    // Must come before the write below, which creates the language and would make this test fail
    // to see it as new. The first language added to an empty table becomes current without raising
    // onLanguageChanged.
    if (!HasLanguage(language)) {
        _order.push_back(language);
        if (_current.empty()) {
            _current = language;
        }
    }
    _texts[language][term] = std::move(text);
}

}  // namespace engine
