#pragma once
// Holds the signed-in user's profile for the session (app-wide). No flow of the module fills it
// yet; it is the slot for one.

#include "module/records/SmallRecords.h"

#include <optional>

namespace trelk {

class UserDataManager {
public:
    // Nothing until a profile is set.
    [[nodiscard]] const std::optional<SprayUserProfile>& CurrentSprayUserProfile() const {
        return _currentSprayUserProfile;
    }
    void SetCurrentSprayUserProfile(std::optional<SprayUserProfile> profile) {
        _currentSprayUserProfile = std::move(profile);
    }

private:
    std::optional<SprayUserProfile> _currentSprayUserProfile;
};

}  // namespace trelk
