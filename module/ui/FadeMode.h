/*
 * Gives the two fade directions fixed 32-bit values.
 */
#pragma once

#include <cstdint>

namespace trelk {

enum class FadeMode : int32_t { FadeIn = 0, FadeOut = 1 };

}  // namespace trelk
