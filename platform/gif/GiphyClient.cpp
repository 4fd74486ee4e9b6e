/*
 * Builds the trending request, awaits it on the HTTP client it was given and turns the body into
 * records. A transport error, an unsuccessful status and a malformed body each end in a warning
 * and an empty optional. The key travels in the query, so warnings use an address without it and
 * redact the error texts they quote.
 */
#include "platform/gif/GiphyClient.h"

#include "engine/base/JsonReader.h"
#include "engine/base/SecretRedaction.h"
#include "engine/base/log.h"
#include "platform/http/IHttpClient.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <initializer_list>
#include <utility>
#include <vector>

namespace platform {

namespace {

const engine::Logger GiphyClientLog("GiphyClient");

// Percent-encodes every byte other than letters, digits and "-_.~", so a setting cannot end its
// own query parameter: "a&b" becomes "a%26b".
std::string Escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // isalnum is undefined for negative values, which bytes above 127 are where char is
        // signed. The unsigned byte also formats as exactly two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

// A string at data[i][key...], or empty when any step is missing or not what it should be.
std::string Text(const nlohmann::json& record, std::initializer_list<const char*> path) {
    // Moves a pointer down the path, so no nested object is copied on the way.
    const nlohmann::json* at = &record;
    for (const char* key : path) {
        if (!at->is_object()) {
            return {};
        }
        const auto found = at->find(key);
        if (found == at->end()) {
            return {};
        }
        at = &*found;
    }
    return at->is_string() ? at->get<std::string>() : std::string();
}

}  // namespace

GiphyResponse ParseGiphyResponse(std::string_view body) {
    // The answer's shape is strict; its records are not (one without an id or address is left
    // out).
    nlohmann::json answer;
    std::vector<engine::JsonReader> records;
    try {
        answer = engine::JsonReader::Parse(body);
        const engine::JsonReader root(answer);
        root.RequireObject();
        records = root.Get("data").Items();
    } catch (const engine::JsonReadError& error) {
        // Rethrown as the one type GetTrendingStickers catches around the parsing.
        throw GiphyFormatError(std::string("the answer: ") + error.what());
    }
    GiphyResponse response;
    int skipped = 0;
    for (const engine::JsonReader& reader : records) {
        const nlohmann::json& record = reader.Value();
        GiphyData item;
        item.Id = Text(record, {"id"});
        item.Images.fixed_width_small.Url = Text(record, {"images", "fixed_width_small", "url"});
        item.Images.fixed_width.Url = Text(record, {"images", "fixed_width", "url"});
        if (item.Id.empty() || item.Images.fixed_width_small.Url.empty() ||
            item.Images.fixed_width.Url.empty()) {
            // Counted here so that one warning covers the whole answer instead of one per record.
            ++skipped;
            continue;
        }
        response.Data.push_back(std::move(item));
    }
    if (skipped > 0) {
        GiphyClientLog.Warning("Left out {} trending records without an id or an address", skipped);
    }
    return response;
}

GiphyClient::GiphyClient(IHttpClient& client, GiphySettings settings)
    : _client(client), _settings(std::move(settings)) {
}

std::string GiphyClient::TrendingUrl() const {
    // The base address goes in unescaped, since escaping would destroy its slashes; the two
    // integers need no escaping.
    return fmt::format("{}stickers/trending?api_key={}&limit={}&offset={}&rating={}&lang={}",
                       _settings.BaseUrl, Escape(_settings.ApiKey), _settings.Limit,
                       _settings.Offset, Escape(_settings.Rating), Escape(_settings.Language));
}

engine::Task<std::optional<GiphyResponse>> GiphyClient::GetTrendingStickers() {
    // The address in messages stops before the query, which carries the key.
    const std::string where = _settings.BaseUrl + "stickers/trending";
    HttpHeaders headers;
    headers.push_back({"Accept", "application/json"});
    const HttpResult result = co_await _client.Get(TrendingUrl(), std::move(headers));
    if (!result) {
        // A transport message may quote the full address, key included.
        GiphyClientLog.Warning("Trending stickers from {} failed: {}", where,
                               engine::RedactSecret(result.Error().Message, _settings.ApiKey));
        co_return std::nullopt;
    }
    const HttpResponse& response = result.Response();
    if (!response.IsSuccess()) {
        GiphyClientLog.Warning("Trending stickers from {} failed: HTTP {} {}", where,
                               response.StatusCode, response.ReasonPhrase);
        co_return std::nullopt;
    }
    try {
        // An answer with an empty list is still a success: the caller gets a response with no
        // records, whereas nullopt means that the request or its parsing failed.
        co_return ParseGiphyResponse(response.Body);
    } catch (const GiphyFormatError& error) {
        // The parser's words may quote the body, which a server could make echo the request.
        GiphyClientLog.Warning("Trending stickers from {}: {}", where,
                               engine::RedactSecret(error.what(), _settings.ApiKey));
        co_return std::nullopt;
    }
}

}  // namespace platform
