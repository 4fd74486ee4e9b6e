#pragma once
// A data asset that holds an ordered list of asset references (here: the template buttons of the
// free-placement view). Stored in the catalogue as JSON: {"AssetReferences": ["Key", ...]}.

#include "module/ui/ViewGraphInitializer.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <vector>

namespace trelk {

class AssetReferenceDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AssetReferenceDataHolder {
    std::vector<AssetReference> AssetReferences;

    // Throws AssetReferenceDataError naming what is wrong: no list, an entry that is not a usable
    // key.
    [[nodiscard]] static AssetReferenceDataHolder FromJson(const nlohmann::ordered_json& json);
};

}  // namespace trelk
