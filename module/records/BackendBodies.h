#pragma once
// Request and response bodies of the backend's endpoints.

#include "module/records/Nullable.h"

#include <cstdint>

namespace trelk {

// Body of the collect and un-collect calls.
struct SprayCollectionRequest {
    NullableString SprayId;  // "spray_id"

    friend bool operator==(const SprayCollectionRequest&, const SprayCollectionRequest&) = default;
};

// Body of the donation call.
struct DonateCreateForm {
    NullableString TrelkId;      // "sprayId"
    std::int32_t CharityId = 0;  // "charityId"

    friend bool operator==(const DonateCreateForm&, const DonateCreateForm&) = default;
};

struct CreateTrelkResponse {
    NullableString TrelkId;  // "sprayId"

    friend bool operator==(const CreateTrelkResponse&, const CreateTrelkResponse&) = default;
};

// The data of a response that carries none: an empty object.
struct EmptyWebResponse {
    friend bool operator==(const EmptyWebResponse&, const EmptyWebResponse&) = default;
};

}  // namespace trelk
