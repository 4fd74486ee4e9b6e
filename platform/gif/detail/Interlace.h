#pragma once
// The row an interlaced GIF stores as its `line`-th: every 8th row from 0, then every 8th from
// 4, every 4th from 2, every 2nd from 1.

#include <array>

namespace platform::detail {

[[nodiscard]] constexpr int InterlacedRow(int line, int height) {
    constexpr std::array<int, 4> Start{0, 4, 2, 1};
    constexpr std::array<int, 4> Step{8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows =
            height > Start[pass] ? (height - Start[pass] + Step[pass] - 1) / Step[pass] : 0;
        if (line < rows) {
            return Start[pass] + line * Step[pass];
        }
        line -= rows;
    }
    return height - 1;
}

}  // namespace platform::detail
