#pragma once
// The backend's paths, relative to NetworkingManager::BaseUrl (which ends with "/").

#include <string_view>

namespace trelk::NetworkingEndpoints {

// Followed by the trelk's id and "/".
inline constexpr std::string_view EndpointSprayDetails = "posts/spray/";
inline constexpr std::string_view EndpointCollectSpray = "posts/collection/create/";
inline constexpr std::string_view EndpointRemoveSprayFromCollection = "posts/collection/delete/";
inline constexpr std::string_view EndpointDonationFormCreate = "posts/donation-form/create/";

}  // namespace trelk::NetworkingEndpoints
