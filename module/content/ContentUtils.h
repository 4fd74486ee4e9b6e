#pragma once
// Small stateless helpers of the content objects and the creation tools: sprites over textures,
// a texture view of another texture, get-or-add of components, cutting lists into runs, and the
// opacity switch of UI groups. Main thread for everything that touches scene objects.

#include "engine/base/math.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Handle.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

namespace engine {
class CanvasGroup;
}

namespace trelk {

// A sprite over the whole texture with its pivot at the centre; null for a null or destroyed
// texture.
[[nodiscard]] std::shared_ptr<engine::Sprite> ToSprite(
    const std::shared_ptr<engine::Texture2D>& texture);
// A sprite over `rect` (pixels, bottom-left origin) with `pivot` (normalised over the rect); null
// for a null or destroyed texture. A rect outside the texture throws GraphicsError.
[[nodiscard]] std::shared_ptr<engine::Sprite> ToSprite(
    const std::shared_ptr<engine::Texture2D>& texture, engine::Rect rect, engine::Vector2 pivot);

// A texture that wraps the same GL texture (same size, RGB24, no mip chain, not linear) without
// owning it or having a CPU copy.
[[nodiscard]] std::shared_ptr<engine::Texture2D> ToTexture2D(const engine::Texture& texture);

template <typename T>
engine::Handle<T> GetOrAddComponent(engine::GameObject& object) {
    if (engine::Handle<T> existing = object.GetComponent<T>()) {
        return existing;
    }
    return object.AddComponent<T>();
}

// On the component's (or transform's) owning object.
template <typename T>
engine::Handle<T> GetOrAddComponent(const engine::Component& component) {
    return GetOrAddComponent<T>(component.GetGameObject());
}

// The elements in order, cut into consecutive runs of `chunkSize` (the last may be shorter).
// Throws std::invalid_argument for a chunk size below 1.
template <typename T>
[[nodiscard]] std::vector<std::vector<T>> ChunkBy(const std::vector<T>& items, int chunkSize) {
    if (chunkSize < 1) {
        throw std::invalid_argument("ChunkBy: the chunk size must be at least 1");
    }
    std::vector<std::vector<T>> chunks;
    const auto size = static_cast<std::size_t>(chunkSize);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i % size == 0) {
            chunks.emplace_back();
            chunks.back().reserve(std::min(size, items.size() - i));
        }
        chunks.back().push_back(items[i]);
    }
    return chunks;
}

// Sets the group's alpha. Above zero: the group's object is activated, and the group is
// interactable and blocks raycasts exactly when alpha > 0.99. At or below zero: with
// `interactableIfZero` the group stops being interactable and blocking; then the object is
// deactivated when `disableOnAlphaZero`, activated otherwise.
void Opacity(engine::CanvasGroup& group, float alpha, bool disableOnAlphaZero = true,
             bool interactableIfZero = true);

}  // namespace trelk
