#pragma once
// The content serializer (see ITrelkContentSystemSerializer). Stateless; each call replaces the
// record's lists with lists built at that moment, holding copies of the objects' own records.
//
// Failures: an error in an object's Serialize, a photo without a texture, or a file that cannot
// be encoded or written ends the task with that error (ContentError or the file system's);
// kinds finished before it stay written, the failing kind's list and the later ones keep their
// previous values. Objects destroyed without being taken out of their list are skipped with a
// warning.
//
// Photo files: "PublishImages/userPicture{index}_{stem}_{yyyyMMddHHmmssfff}.png" under the
// temporary cache, the index counting photos in list order from 0 and the stem eight random
// lower-case letters or digits. They are encoded and written on workers, all at once, while frames
// keep coming; a failing one is reported once every write has ended.

#include "module/content/ITrelkContentSystemSerializer.h"

#include <chrono>
#include <string>

namespace trelk {

class TrelkContentSystemSerializer final : public ITrelkContentSystemSerializer {
public:
    static constexpr const char* PublishImagesDirectory = "PublishImages";

    engine::Task<void> SerializeTrelkData(TrelkContentSystem& system, TrelkData& data) override;
    engine::Task<void> SerializeSpriteStickers(TrelkContentSystem& system,
                                               TrelkData& data) override;
    engine::Task<void> SerializeTextStickers(TrelkContentSystem& system, TrelkData& data) override;
    engine::Task<void> SerializeImportedImageStickers(TrelkContentSystem& system,
                                                      TrelkData& data) override;
    // Template objects only; part of SerializeTrelkData.
    [[nodiscard]] engine::Task<void> SerializeTemplateStickers(TrelkContentSystem& system,
                                                               TrelkData& data);

    // "userPicture{index}_{stem}_{time}.png" with the local time as yyyyMMddHHmmssfff.
    [[nodiscard]] static std::string PhotoFileName(int index, const std::string& stem,
                                                   std::chrono::system_clock::time_point now);
    // Eight random lower-case letters or digits.
    [[nodiscard]] static std::string RandomFileStem();
};

}  // namespace trelk
