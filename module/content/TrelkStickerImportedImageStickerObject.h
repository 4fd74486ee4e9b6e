#pragma once
// A photo the user imported. A new photo is shown from its texture at once; a rebuilt one
// downloads its picture from the record's address in the background and stays invisible and
// unselectable when that fails. The texture is kept in the record (memory only) for the
// serializer, which writes it to a file.

#include "engine/render/Texture2D.h"
#include "module/content/TrelkStickerSpriteObject.h"

#include <memory>

namespace trelk {

class IPictureDownloader;

class TrelkStickerImportedImageStickerObject final : public TrelkStickerSpriteObject {
public:
    // The record as an imported photo; null when it is of another kind.
    [[nodiscard]] ImportedImageSticker* ImportedImageStickerContent() const;

    // Restores the layer and, when the record holds no texture, downloads its picture.
    void Initialize(std::shared_ptr<StickerContent> content) override;
    // Shows the whole texture (pivot at the centre) and keeps it in the record. A null texture
    // changes nothing.
    void SetSprite(const std::shared_ptr<engine::Texture2D>& texture);
    // Transform, then the renderer's sorting order into the record.
    engine::Task<void> Serialize() override;

    // The base's collaborators and the picture downloader (optional: the app-wide picture
    // download otherwise).
    void Inject(engine::Resolver& resolver) override;
    void SetPictureDownloader(IPictureDownloader* downloader) { _downloader = downloader; }

protected:
    using TrelkStickerSpriteObject::SetSprite;

private:
    engine::Task<void> DownloadPhotoAsync(std::string url);

    IPictureDownloader* _downloader = nullptr;
};

}  // namespace trelk
