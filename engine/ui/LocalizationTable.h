#pragma once
// Texts of the UI by term, per language, with one current language. A term the current language
// lacks reads as "[missing: Term]", so that a gap is visible on screen rather than blank. Read
// from JSON:
//
//   {
//     "default": "English",                    optional; the first language when absent
//     "languages": {                           required, at least one language
//       "English": { "Animals": "Animals", "Next": "Next" },
//       "German":  { "Animals": "Tiere" }
//     }
//   }
//
// Every text must be a string; anything else is refused with an error naming the language and
// the term.

#include "engine/ui/UiEvent.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class LocalizationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LocalizationTable {
public:
    // Raised with the new language after it changes.
    UiEvent<const std::string&> onLanguageChanged;

    LocalizationTable() = default;
    // Throws LocalizationError.
    [[nodiscard]] static LocalizationTable Parse(std::string_view json);
    [[nodiscard]] static LocalizationTable LoadFile(const std::string& path);

    // The term's text in the current language, or MissingText(term).
    [[nodiscard]] std::string Get(std::string_view term) const;
    [[nodiscard]] bool TryGet(std::string_view term, std::string& text) const;
    [[nodiscard]] bool HasTerm(std::string_view term) const;
    [[nodiscard]] static std::string MissingText(std::string_view term);

    [[nodiscard]] const std::string& CurrentLanguage() const { return _current; }
    // False, changing nothing, when the table has no such language.
    bool SetCurrentLanguage(const std::string& language);
    [[nodiscard]] bool HasLanguage(const std::string& language) const;
    // In the order the document lists them.
    [[nodiscard]] const std::vector<std::string>& Languages() const { return _order; }

    // Adds or replaces one text (languages are created on first use).
    void SetText(const std::string& language, const std::string& term, std::string text);

private:
    std::map<std::string, std::map<std::string, std::string, std::less<>>> _texts;
    std::vector<std::string> _order;
    std::string _current;
};

}  // namespace engine
