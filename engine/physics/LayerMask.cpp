/*
 * Keeps one table of layer names and translates between names, indices and bit masks. The table
 * starts with the defaults, and SetName and ResetToDefaults change what every later lookup sees. A
 * mask computed earlier holds only bits, so it does not follow a rename.
 */
#include "engine/physics/LayerMask.h"

#include "engine/base/log.h"

#include <array>
#include <stdexcept>

namespace engine {

namespace {
std::array<std::string, Layers::Count> DefaultNames() {
    std::array<std::string, Layers::Count> names;
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[5] = "UI";
    return names;
}

std::array<std::string, Layers::Count>& Names() {
    // Built on the first call, so code that runs during static initialization already finds the
    // defaults.
    static std::array<std::string, Layers::Count> names = DefaultNames();
    return names;
}
}  // namespace

void Layers::SetName(int index, std::string name) {
    if (index < 0 || index >= Count) {
        throw std::out_of_range("Layers::SetName: layer " + std::to_string(index) +
                                " is not in 0..31");
    }
    Names()[static_cast<size_t>(index)] = std::move(name);
}

void Layers::ResetToDefaults() {
    Names() = DefaultNames();
}

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed layers hold empty strings, so without this check an empty name would match the first
    // of them, layer 3 by default.
    if (name.empty()) {
        return -1;
    }
    const auto& names = Names();
    for (int i = 0; i < Layers::Count; ++i) {
        if (names[static_cast<size_t>(i)] == name) {
            return i;
        }
    }
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= Layers::Count) {
        return {};
    }
    return Names()[static_cast<size_t>(layer)];
}

int LayerMask::GetMask(const std::vector<std::string_view>& names) {
    unsigned mask = 0;
    for (std::string_view name : names) {
        int layer = NameToLayer(name);
        if (layer < 0) {
            Log::Warning("[LayerMask] No layer is named '{}'", name);
            continue;
        }
        // Shifting an unsigned 1 lets layer 31 set the top bit without signed overflow. "Default"
        // and "UI" give 1 | 32 = 33.
        mask |= 1u << layer;
    }
    return static_cast<int>(mask);
}

}  // namespace engine
