#pragma once
// SHA-256 checksums of bundles and catalogues, as lower-case hex (64 characters). Any thread.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace engine {

[[nodiscard]] std::string Sha256Hex(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string Sha256Hex(std::string_view bytes);
// Reads the file in pieces. Throws AssetError (Io) when it cannot be read.
[[nodiscard]] std::string Sha256HexOfFile(const std::filesystem::path& file);
// 64 lower-case hex digits.
[[nodiscard]] bool IsSha256Hex(std::string_view text);

}  // namespace engine
