#pragma once
// A stand-in for the GIPHY service's trending stickers, so that the GIF panel works on the
// desktop with no outside service:
//   GET /giphy/v1/stickers/trending?api_key=&limit=&offset=&rating=&lang=
//       {"data": [{"id", "type": "gif", "title", "images": {"fixed_width_small": {"url", "width",
//       "height"}, "fixed_width": {...}}}...], "pagination": {"total_count", "count", "offset"},
//       "meta": {"status": 200, "msg": "OK"}}
//   GET /giphy/media/{id}/100w.gif and /200w.gif: the sample stickers themselves
// The samples are animated GIFs drawn here (a disc of the sticker's own colour going round a
// ring, on a transparent background), made on first request and kept. Public routes, as the
// service's are; when a key is set, the trending list asks for it (401 otherwise), as the
// service does. A limit outside 1..50 or an offset that is not a whole number >= 0 is 400.
// Thread-safe: handlers run on the server's threads.

#include "apps/trelk-devserver/RouteTable.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trelk::devserver {

struct TrendingStickerOptions {
    // Empty: any key (or none) is accepted.
    std::string ApiKey;
    // Stickers in the whole trending list.
    int Count = 30;
};

class TrendingStickerService final : public IDevService {
public:
    static constexpr int MaxLimit = 50;
    static constexpr int DefaultLimit = 25;
    static constexpr int SmallWidth = 100;
    static constexpr int Width = 200;
    static constexpr int Frames = 8;

    TrendingStickerService(const ServerAddress& address, TrendingStickerOptions options);

    [[nodiscard]] std::string_view Name() const override { return "TrendingStickers"; }
    void AddRoutes(RouteTable& routes) override;

    // The id of the `index`-th sticker of the list ("trelk-sample-01", ...).
    [[nodiscard]] static std::string StickerId(int index);
    // The sticker's animation, `size` pixels square.
    [[nodiscard]] static std::vector<std::uint8_t> SampleGif(int index, int size);

private:
    void Trending(const HttpRequest& request, HttpResponse& response) const;
    [[nodiscard]] const std::vector<std::uint8_t>& Cached(int index, int size);

    const ServerAddress& _address;
    TrendingStickerOptions _options;
    std::mutex _mutex;
    std::map<std::pair<int, int>, std::vector<std::uint8_t>> _gifs;  // guarded by _mutex
};

}  // namespace trelk::devserver
