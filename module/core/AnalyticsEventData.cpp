/*
 * Holds event parameters in a vector that Set and Find search from the front, with Set keeping the
 * keys unique.
 */
#include "module/core/AnalyticsEventData.h"

namespace trelk {

AnalyticsEventData::AnalyticsEventData(std::initializer_list<Entry> entries) {
    for (const auto& [key, value] : entries) {
        // Going through Set settles duplicates in the list: a=1, b=2, a=3 becomes a=3, b=2.
        Set(key, value);
    }
}

void AnalyticsEventData::Set(std::string key, AnalyticsValue value) {
    for (auto& entry : _entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    _entries.emplace_back(std::move(key), std::move(value));
}

const AnalyticsValue* AnalyticsEventData::Find(std::string_view key) const {
    for (const auto& entry : _entries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

}  // namespace trelk
