#pragma once
// Where each value of a JSON text starts, by line, so that a reader of an already parsed
// document can name the line of the element it refuses. The JSON library keeps no positions.

#include <map>
#include <string>
#include <string_view>

namespace trelk::sim {

// Key path as engine::JsonReader names it ("phones[0].steps[3]") to the 1-based line of the
// value's first character; "" is the whole document. `text` must be JSON the parser accepted;
// anything the scan cannot follow ends it early (later values then have no line).
[[nodiscard]] std::map<std::string, int> JsonValueLines(std::string_view text);

}  // namespace trelk::sim
