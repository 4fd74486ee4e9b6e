/*
 * Cuts a rectangle out of a texture by checking it against the bounds, copying its pixel rows into
 * a packed buffer and building a new texture from that.
 */
#include "engine/render/Texture2D.h"
#include "module/ui/UIUtils.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelk {

std::shared_ptr<engine::Texture2D> UIUtils::CropTexture(const engine::Texture2D& texture, int x,
                                                        int y, int width, int height) {
    if (!texture.IsReadable()) {
        throw std::logic_error("CropTexture: the texture is not readable");
    }
    const int textureWidth = texture.Width();
    const int textureHeight = texture.Height();
    // Subtracting avoids the overflow that x + width could cause with large arguments. In a
    // texture 100 wide, a crop of width 30 may start at x = 70 at most.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x > textureWidth - width ||
        y > textureHeight - height) {
        throw std::invalid_argument(
            "CropTexture: the rectangle (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
            std::to_string(width) + " x " + std::to_string(height) + ") is not inside the " +
            std::to_string(textureWidth) + " x " + std::to_string(textureHeight) + " texture");
    }
    const auto& source = texture.GetImage();
    const size_t pixelBytes = static_cast<size_t>(source.PixelBytes());
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    std::vector<uint8_t> bytes(rowBytes * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        // Source rows can be longer than the crop's, so each is copied separately. At 4 bytes per
        // pixel, x = 10 and width = 30 skip 40 bytes and copy 120.
        std::memcpy(bytes.data() + static_cast<size_t>(row) * rowBytes,
                    source.Row(y + row) + static_cast<size_t>(x) * pixelBytes, rowBytes);
    }
    auto cropped = std::make_shared<engine::Texture2D>(width, height, texture.Format());
    cropped->SetPixelData(bytes);
    return cropped;
}

}  // namespace trelk
