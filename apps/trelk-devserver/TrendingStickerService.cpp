/*
 * Answers a paged JSON list of sample stickers and serves the GIFs which that list links to.
 * Trending checks the key, the limit and the offset in that order, stopping at the first failure,
 * then builds entries whose URLs lead back to the media route. That route turns the number in the
 * URL into an index and takes the picture from Cached, which draws it on first use. The map of
 * drawn GIFs is the only state that changes between requests.
 */
#include "apps/trelk-devserver/TrendingStickerService.h"

#include "platform/gif/GifSamples.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <optional>

namespace trelk::devserver {

namespace {

void SendJson(HttpResponse& response, int status, const nlohmann::json& body) {
    response.Status = status;
    response.SetContent(body.dump(), "application/json");
}

// Failures keep the list's "data" and "meta" keys, with an empty array and no pagination, and
// repeat the HTTP status inside "meta".
void SendFailure(HttpResponse& response, int status, const std::string& message) {
    SendJson(response, status,
             {{"data", nlohmann::json::array()}, {"meta", {{"status", status}, {"msg", message}}}});
}

// A whole number in [minimum, maximum], or nothing.
std::optional<int> WholeNumber(const std::string& text, int minimum, int maximum) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // The number must fill the whole text: "12a", "" and "+5" all fail, as does a value too large
    // for int.
    if (error != std::errc() || at != end || value < minimum || value > maximum) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// The address is kept by reference, so it must outlive the service; its Origin is read on each
// request, not here.
TrendingStickerService::TrendingStickerService(const ServerAddress& address,
                                               TrendingStickerOptions options)
    : _address(address), _options(std::move(options)) {
}

std::string TrendingStickerService::StickerId(int index) {
    // Ids count from 1 and indexes from 0, so index 0 is "trelk-sample-01"; the media route
    // subtracts the 1 again.
    return fmt::format("trelk-sample-{:02}", index + 1);
}

std::vector<std::uint8_t> TrendingStickerService::SampleGif(int index, int size) {
    return platform::SampleStickerGif(index, size, Frames);
}

const std::vector<std::uint8_t>& TrendingStickerService::Cached(int index, int size) {
    // Held while drawing too, so simultaneous first requests for one GIF draw it once, and other
    // callers wait meanwhile.
    std::lock_guard lock(_mutex);
    auto found = _gifs.find({index, size});
    if (found == _gifs.end()) {
        found = _gifs.emplace(std::make_pair(index, size), SampleGif(index, size)).first;
    }
    // The reference is used after the lock is released. That holds because std::map never moves
    // its entries and nothing here erases or changes one.
    return found->second;
}

void TrendingStickerService::Trending(const HttpRequest& request, HttpResponse& response) const {
    // A missing api_key is an empty optional, which compares unequal to the set key and so gets
    // 401 too.
    if (!_options.ApiKey.empty() && request.QueryValue("api_key") != _options.ApiKey) {
        SendFailure(response, 401, "Unauthorized: the api_key is missing or not known");
        return;
    }
    int limit = DefaultLimit;
    if (const std::optional<std::string> text = request.QueryValue("limit")) {
        const std::optional<int> value = WholeNumber(*text, 1, MaxLimit);
        if (!value) {
            SendFailure(response, 400,
                        fmt::format("limit must be a whole number from 1 to {}", MaxLimit));
            return;
        }
        limit = *value;
    }
    int offset = 0;
    if (const std::optional<std::string> text = request.QueryValue("offset")) {
        // The upper bound keeps offset + limit below from overflowing int: 1073741824 + 50 still
        // fits.
        const std::optional<int> value = WholeNumber(*text, 0, 1 << 30);
        if (!value) {
            SendFailure(response, 400, "offset must be a whole number from 0");
            return;
        }
        offset = *value;
    }
    nlohmann::json data = nlohmann::json::array();
    const std::string media = _address.Origin + "/giphy/media/";
    // With 30 stickers, offset 25 and limit 25 give indexes 25 to 29, so a count of 5; an offset
    // past the end gives an empty list with status 200.
    for (int i = offset; i < _options.Count && i < offset + limit; ++i) {
        const std::string id = StickerId(i);
        // The name becomes the file name in the URL, so it must be one that the media route's
        // pattern accepts; width and height go out as strings.
        const auto rendition = [&](const char* name, int width) {
            return nlohmann::json{{"url", fmt::format("{}{}/{}.gif", media, id, name)},
                                  {"width", std::to_string(width)},
                                  {"height", std::to_string(width)}};
        };
        data.push_back({{"id", id},
                        {"type", "gif"},
                        {"title", fmt::format("Trelk sample sticker {}", i + 1)},
                        {"images",
                         {{"fixed_width_small", rendition("100w", SmallWidth)},
                          {"fixed_width", rendition("200w", Width)}}}});
    }
    // Taken before data is moved into the answer, after which its size could not be relied on.
    const int count = static_cast<int>(data.size());
    SendJson(
        response, 200,
        {{"data", std::move(data)},
         {"pagination", {{"total_count", _options.Count}, {"count", count}, {"offset", offset}}},
         {"meta", {{"status", 200}, {"msg", "OK"}}}});
}

void TrendingStickerService::AddRoutes(RouteTable& routes) {
    // Both handlers capture this, so the service must outlive the routes it adds.
    routes.Add("GET", "/giphy/v1/stickers/trending", RouteAccess::Public, RouteBody::None,
               [this](const RequestContext& context, HttpResponse& response) {
                   Trending(context.Request, response);
               });
    routes.Add("GET", "/giphy/media/trelk-sample-([0-9]{2})/(100w|200w)\\.gif", RouteAccess::Public,
               RouteBody::None, [this](const RequestContext& context, HttpResponse& response) {
                   // The pattern lets "00" and numbers past the list through; this range check
                   // makes them 404. "07" becomes 7, hence index 6.
                   const std::optional<int> number =
                       WholeNumber(context.Request.Matches[1], 1, _options.Count);
                   if (!number) {
                       SendFailure(response, 404, "no such sticker");
                       return;
                   }
                   const int size = context.Request.Matches[2] == "100w" ? SmallWidth : Width;
                   const std::vector<std::uint8_t>& gif = Cached(*number - 1, size);
                   response.SetContent(std::string(gif.begin(), gif.end()), "image/gif");
               });
}

}  // namespace trelk::devserver
