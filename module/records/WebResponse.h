#pragma once
// The envelope of every JSON response of the backend.

#include "module/records/Nullable.h"

#include <cstdint>
#include <optional>

namespace trelk {

template <class T>
struct WebResponse {
    std::int32_t Code = 0;   // "code"
    NullableString Message;  // "msg"
    std::optional<T> Data;   // "data"

    friend bool operator==(const WebResponse&, const WebResponse&) = default;
};

}  // namespace trelk
