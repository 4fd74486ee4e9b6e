#pragma once
// The parameters of one analytics event: text keys mapped to small values, kept in the order they
// were first set, because the host receives them as a JSON object in that order. A value set again
// under an existing key replaces it in place.

#include "engine/base/math.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace trelk {

// Text, boolean, 32-bit signed or unsigned integer, 32-bit float, or a screen rectangle (pixels).
using AnalyticsValue = std::variant<std::string, bool, int32_t, uint32_t, float, engine::Rect>;

class AnalyticsEventData {
public:
    using Entry = std::pair<std::string, AnalyticsValue>;

    AnalyticsEventData() = default;
    AnalyticsEventData(std::initializer_list<Entry> entries);

    void Set(std::string key, AnalyticsValue value);
    // Null when the key is not present; valid until the next change of this map.
    [[nodiscard]] const AnalyticsValue* Find(std::string_view key) const;
    [[nodiscard]] bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    [[nodiscard]] size_t Size() const { return _entries.size(); }
    [[nodiscard]] bool Empty() const { return _entries.empty(); }
    [[nodiscard]] const std::vector<Entry>& Entries() const { return _entries; }

    friend bool operator==(const AnalyticsEventData&, const AnalyticsEventData&) = default;

private:
    std::vector<Entry> _entries;
};

}  // namespace trelk
