#pragma once
// The small records a trelk record and the backend's bodies are made of. Plain values with
// their defaults; the JSON key of each field is given beside it.

#include "module/records/Nullable.h"

#include <cstdint>
#include <optional>

namespace trelk {

// A picture by address. In a published record the three picture keys are flattened to their
// texts; a record from the backend carries them as this object.
struct ImageData {
    NullableString Url = "";  // "url"

    friend bool operator==(const ImageData&, const ImageData&) = default;
};

// Where the device was when the trelk was published, in degrees.
struct GeoData {
    double Latitude = 0.0;   // "lat"
    double Longitude = 0.0;  // "lng"

    friend bool operator==(const GeoData&, const GeoData&) = default;
};

// The charity that the discovery screen offers donations to.
struct Charity {
    std::int32_t Id = 0;  // "id"
    NullableString Logo;  // "logo"
    NullableString Name;  // "name"
    NullableString URL;   // "url"

    friend bool operator==(const Charity&, const Charity&) = default;
};

// The video recorded while mapping the place.
struct VideoData {
    NullableString ThumbnailUrl;    // "thumbnailPath"
    NullableString VideoUrl;        // "path"
    std::int32_t Duration = 0;      // "duration", milliseconds
    NullableString Format = "mp4";  // "format"
    std::int32_t Width = 0;         // "width", pixels
    std::int32_t Height = 0;        // "height", pixels

    friend bool operator==(const VideoData&, const VideoData&) = default;
};

// A trelk's author.
struct UserData {
    NullableString UserId;          // "id"
    NullableString PersonalStatus;  // "personalStatus"
    NullableString Name;            // "username"
    std::int32_t Level = 0;         // "level"

    friend bool operator==(const UserData&, const UserData&) = default;
};

// A user with the number of trelks they made; "sprayCount" is written before the base keys.
struct SprayUserProfile : UserData {
    std::int32_t SprayCount = 0;  // "sprayCount"

    friend bool operator==(const SprayUserProfile&, const SprayUserProfile&) = default;
};

struct UserProfileResponse {
    std::optional<SprayUserProfile> Profile;  // "profile"
    bool IsFollowing = false;                 // "isFollowing"

    friend bool operator==(const UserProfileResponse&, const UserProfileResponse&) = default;
};

struct NewUserProfile {
    NullableString SocialId;        // "socialId"
    NullableString SocialProvider;  // "socialProvider"
    NullableString Name;            // "username"
    NullableString AvatarUrl;       // "avatar"

    friend bool operator==(const NewUserProfile&, const NewUserProfile&) = default;
};

}  // namespace trelk
