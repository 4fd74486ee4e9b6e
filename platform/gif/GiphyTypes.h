#pragma once
// The parts of a GIPHY answer the module reads: the records of the trending-sticker list, each
// with its id and two renditions (the small preview and the width-200 animation placed in AR).

#include <string>
#include <vector>

namespace platform {

struct GiphyImage {
    std::string Url;
};

struct GiphyImages {
    // NOLINTBEGIN(readability-identifier-naming): the service's own field names
    GiphyImage fixed_width_small;
    GiphyImage fixed_width;
    // NOLINTEND(readability-identifier-naming)
};

struct GiphyData {
    std::string Id;
    GiphyImages Images;
};

struct GiphyResponse {
    std::vector<GiphyData> Data;
};

// What the trending-sticker request asks for. The key is a secret: it is sent, never logged.
struct GiphySettings {
    // Ends with "/"; the request goes to BaseUrl + "stickers/trending".
    std::string BaseUrl = "https://api.giphy.com/v1/";
    std::string ApiKey;
    int Limit = 25;
    int Offset = 0;
    std::string Rating = "g";
    std::string Language = "en";
};

}  // namespace platform
