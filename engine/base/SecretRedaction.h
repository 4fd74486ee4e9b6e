#pragma once
// Cuts secrets (auth tokens, keys) out of text that is about to be logged or shown: error
// messages that may quote their input, response bodies, lines of a report. Nothing else in the
// text changes.
//
// A secret of MinCutEverywhereLength characters or more is unambiguous: every occurrence is cut.
// A shorter one is cut only where it stands as a value, since its letters also occur in ordinary
// words and dates (a token "T" is inside "POST" and "2024-05-01T10:00"):
//   - after the scheme of an Authorization value:   Bearer T
//   - as a whole quoted string (a JSON value):       "T"  or  'T'
//   - as the value of a query, form or cookie pair:  token=T&...  (ends at & # ; quote, space or
//                                                    the end)
//   - as the whole text.
// An empty secret is never cut. Pure functions; any thread.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// What a cut secret is replaced by.
inline constexpr std::string_view RedactedMark = "<redacted>";
// Secrets at least this long are cut wherever they occur.
inline constexpr std::size_t MinCutEverywhereLength = 8;

[[nodiscard]] std::string RedactSecret(std::string_view text, std::string_view secret);
// Every secret, the longest first.
[[nodiscard]] std::string RedactSecrets(std::string_view text,
                                        std::span<const std::string> secrets);
// Whether RedactSecret would cut anything.
[[nodiscard]] bool ContainsSecret(std::string_view text, std::string_view secret);

}  // namespace engine
