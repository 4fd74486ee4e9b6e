#pragma once
// The JSON object the host receives with an event: the parameters in their order, written in the
// records' JSON form (compact, the records' string escapes, shortest floats that always carry a
// fraction), so the host parses one dialect for everything the module sends. Booleans are JSON
// booleans, integers and floats JSON numbers, a rectangle {"x","y","width","height"}.
//
// Text that is not valid UTF-8 (an error text from outside, say) is sent with each malformed byte
// replaced by U+FFFD rather than losing the event.

#include "module/core/AnalyticsEventData.h"

#include <stdexcept>
#include <string>

namespace trelk {

class AnalyticsJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws AnalyticsJsonError naming the key when a float is NaN or infinite, which JSON cannot hold.
[[nodiscard]] std::string AnalyticsEventDataToJson(const AnalyticsEventData& eventData);

}  // namespace trelk
