#pragma once
// Turns a content system back into its record: every object brings its own record up to date,
// and the record's four lists are replaced by lists in the order of the content system's lists.
// Imported photos are written as PNG files under the temporary cache. Main thread; the record
// must outlive the task, and the content system must not change while it runs.

#include "engine/async/Task.h"
#include "module/records/TrelkData.h"

namespace trelk {

class TrelkContentSystem;

class ITrelkContentSystemSerializer {
public:
    virtual ~ITrelkContentSystemSerializer() = default;

    // Sprite stickers, texts, photos and template objects, one kind after the other.
    [[nodiscard]] virtual engine::Task<void> SerializeTrelkData(TrelkContentSystem& system,
                                                                TrelkData& data) = 0;
    [[nodiscard]] virtual engine::Task<void> SerializeSpriteStickers(TrelkContentSystem& system,
                                                                     TrelkData& data) = 0;
    [[nodiscard]] virtual engine::Task<void> SerializeTextStickers(TrelkContentSystem& system,
                                                                   TrelkData& data) = 0;
    [[nodiscard]] virtual engine::Task<void> SerializeImportedImageStickers(
        TrelkContentSystem& system, TrelkData& data) = 0;
};

}  // namespace trelk
