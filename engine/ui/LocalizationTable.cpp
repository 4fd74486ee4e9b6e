#include "engine/ui/LocalizationTable.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace engine {

namespace {
using Json = nlohmann::ordered_json;

[[noreturn]] void Fail(const std::string& message) {
    throw LocalizationError("Localization table: " + message);
}
}  // namespace

LocalizationTable LocalizationTable::Parse(std::string_view text) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::exception& error) {
        // Not only parse_error: a number too large for a double is out_of_range.
        Fail(std::string("not valid JSON: ") + error.what());
    }
    if (!root.is_object()) {
        Fail("the document must be a JSON object");
    }
    for (const auto& [key, value] : root.items()) {
        if (key != "default" && key != "languages") {
            Fail("unknown key '" + key + "'");
        }
    }
    const auto languages = root.find("languages");
    if (languages == root.end() || !languages->is_object() || languages->empty()) {
        Fail("'languages' must be an object with at least one language");
    }
    LocalizationTable table;
    for (const auto& [language, terms] : languages->items()) {
        if (language.empty()) {
            Fail("a language name is empty");
        }
        if (!terms.is_object()) {
            Fail("language '" + language + "' must map terms to texts");
        }
        table._order.push_back(language);
        auto& texts = table._texts[language];
        for (const auto& [term, value] : terms.items()) {
            if (!value.is_string()) {
                Fail("language '" + language + "', term '" + term + "': the text must be a string");
            }
            texts[term] = value.get<std::string>();
        }
    }
    table._current = table._order.front();
    if (const auto fallback = root.find("default"); fallback != root.end()) {
        if (!fallback->is_string()) {
            Fail("'default' must name a language");
        }
        const std::string name = fallback->get<std::string>();
        if (!table.HasLanguage(name)) {
            Fail("default language '" + name + "' is not one of the languages");
        }
        table._current = name;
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
    if (language == _texts.end()) {
        return false;
    }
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
    if (language != _current) {
        _current = language;
        onLanguageChanged.Raise(_current);
    }
    return true;
}

void LocalizationTable::SetText(const std::string& language, const std::string& term,
                                std::string text) {
    if (!HasLanguage(language)) {
        _order.push_back(language);
        if (_current.empty()) {
            _current = language;
        }
    }
    _texts[language][term] = std::move(text);
}

}  // namespace engine
