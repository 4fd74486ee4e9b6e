#include "module/creation/AssetReferenceDataHolder.h"

#include <string>

namespace trelk {

AssetReferenceDataHolder AssetReferenceDataHolder::FromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object() || !json.contains("AssetReferences") ||
        !json.at("AssetReferences").is_array()) {
        throw AssetReferenceDataError("the data holder has no \"AssetReferences\" list");
    }
    AssetReferenceDataHolder holder;
    const auto& list = json.at("AssetReferences");
    for (std::size_t i = 0; i < list.size(); ++i) {
        AssetReference reference;
        if (list[i].is_string()) {
            reference.Key = list[i].get<std::string>();
        }
        if (!reference.RuntimeKeyIsValid()) {
            throw AssetReferenceDataError("entry " + std::to_string(i) +
                                          " of \"AssetReferences\" is not an asset key");
        }
        holder.AssetReferences.push_back(std::move(reference));
    }
    return holder;
}

}  // namespace trelk
