#pragma once
// The 32 object layers and their names, and layer masks as int bit sets (bit i = layer i; ~0 is
// every layer). Names are process-wide; the defaults are 0 "Default", 1 "TransparentFX",
// 2 "Ignore Raycast", 4 "Water" and 5 "UI", the others unnamed until SetName. Main thread only.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Layers {
public:
    static constexpr int Count = 32;
    static constexpr int Default = 0;
    static constexpr int IgnoreRaycast = 2;

    // Throws std::out_of_range for an index outside 0..31. An empty name unnames the layer.
    static void SetName(int index, std::string name);
    // Back to the default names (for tests).
    static void ResetToDefaults();
};

class LayerMask {
public:
    static constexpr int Everything = ~0;
    static constexpr int Nothing = 0;

    // The lowest layer with this name, or -1.
    [[nodiscard]] static int NameToLayer(std::string_view name);
    // The layer's name; empty for an unnamed layer or an index outside 0..31.
    [[nodiscard]] static std::string LayerToName(int layer);
    // The mask of the named layers. A name no layer carries adds nothing and is logged as a
    // warning, since it is almost always a typo.
    template <typename... Names>
    [[nodiscard]] static int GetMask(const Names&... names) {
        return GetMask(std::vector<std::string_view>{std::string_view(names)...});
    }
    [[nodiscard]] static int GetMask(const std::vector<std::string_view>& names);

    // Whether `layer` (0..31) is in `mask`.
    [[nodiscard]] static bool Contains(int mask, int layer) {
        return layer >= 0 && layer < Layers::Count &&
               ((static_cast<unsigned>(mask) >> layer) & 1u) != 0;
    }
};

}  // namespace engine
