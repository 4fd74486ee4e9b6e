#pragma once
// The trending-sticker client (IGiphyClient.h has the contract) on the project's HTTP client.

#include "platform/gif/IGiphyClient.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class IHttpClient;

class GiphyClient final : public IGiphyClient {
public:
    // The client must outlive this.
    GiphyClient(IHttpClient& client, GiphySettings settings);

    [[nodiscard]] engine::Task<std::optional<GiphyResponse>> GetTrendingStickers() override;

    [[nodiscard]] const GiphySettings& Settings() const { return _settings; }
    // The request's address, key included.
    [[nodiscard]] std::string TrendingUrl() const;

private:
    IHttpClient& _client;
    GiphySettings _settings;
};

// Reads an answer's body; throws GiphyFormatError naming what is wrong when it is not a JSON
// object with a "data" list. Records missing their id or an address are left out.
[[nodiscard]] GiphyResponse ParseGiphyResponse(std::string_view body);

class GiphyFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform
