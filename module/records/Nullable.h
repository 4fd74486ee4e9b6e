#pragma once
// The two nullable shapes of the records' JSON: a text and an array may each be JSON null, and
// a record keeps that difference so that writing it back gives null again, not "" or [].

#include <optional>
#include <string>
#include <vector>

namespace trelk {

// A JSON string (UTF-8) or null.
using NullableString = std::optional<std::string>;

// A JSON array or null.
template <class T>
using NullableList = std::optional<std::vector<T>>;

}  // namespace trelk
