/*
 * Turns the catalogue's JSON list of asset keys into references in the same order, checking each
 * key before it is kept.
 */
#include "module/creation/AssetReferenceDataHolder.h"

#include "engine/base/JsonReader.h"

#include <string>

namespace trelk {

AssetReferenceDataHolder AssetReferenceDataHolder::FromJson(const nlohmann::ordered_json& json) {
    try {
        const engine::OrderedJsonReader root(json);
        AssetReferenceDataHolder holder;
        for (const engine::OrderedJsonReader& item : root.Get("AssetReferences").Items()) {
            AssetReference reference;
            if (!item.Value().is_string()) {
                item.Expected("an asset key");
            }
            reference.Key = item.String();
            if (!reference.RuntimeKeyIsValid()) {
                item.Refuse("an asset key");
            }
            holder.AssetReferences.push_back(std::move(reference));
        }
        return holder;
    } catch (const engine::JsonReadError& error) {
        // Reader errors are rethrown as this type's own error, message kept, so callers need not
        // know the JSON reader; the partly filled holder is dropped.
        throw AssetReferenceDataError(error.what());
    }
}

}  // namespace trelk
