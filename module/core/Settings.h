#pragma once
// The module's settings objects: plain structs whose member initialisers are the defaults of a
// newly created settings asset. The values of a build come from the JSON files of the asset pack
// (see SettingsLoader.h); a file sets only the keys it names.
//
// Texts documented as "none" by default are empty strings. Asset references (pictures) are asset
// keys, empty for none.

#include <cstdint>
#include <string>

namespace trelk {

struct AppSettings {
    // Auth token sent instead of the host's in editor runs. A secret: never logged.
    std::string DebugAuthToken;
    // Trelk opened by the discovery start view when no id was set.
    std::string TestSprayID;
    bool AutoResolveCloudAnchorInEditor = true;
    bool AutoHostCloudAnchorsInEditor = false;
    // Asset key of the picture the import-photo button uses in editor runs.
    std::string UserImportedImage;
    // Largest side, pixels, of a picture loaded from the gallery.
    int32_t UserImportedImageMaxFileSize = 2048;
    // Sticker scale normalisation, pixels.
    float MaxTextureSize = 512.0f;
    // Degrees; used by the location service in editor runs.
    double EditorLatitude = 0.0;
    double EditorLongitude = 0.0;
    // Metres.
    float DesiredUpdateDistance = 1.0f;
    // Metres.
    float DesiredAccuracy = 1.0f;
    // Seconds; stored as a 32-bit float, read as a 64-bit one.
    float LocationUpdateRate = 1.0f;
};

// One deployment target.
struct ProjectConfiguration {
    std::string ConfigurationName;
    // Backend base address, e.g. "https://api.example.com"; the base URL is this + ApiVersion.
    std::string ServerAddress;
    std::string ApiVersion = "/v1/";
    bool IsMergedBuild = false;
    bool AllowAnalytics = false;
    bool AllowLogTracking = false;
    // Shows the free-placement button of the creation tools.
    bool AllowDynamicContentPlacementView = false;
    std::string AssetCatalogueProfile;
};

struct ARCreationManagerSettings {
    // Seconds.
    float PlaneFadeDuration = 0.5f;
};

struct ScreenshotManagerSettings {
    // Asset key of the watermark picture (with alpha); empty for none.
    std::string WatermarkTexture;
    // Gallery album the photos are saved into.
    std::string SavedImagesFolderName = "Trelk.AR Images";
};

// The object templates the content generator builds from, by catalogue key; each must carry the
// named component on its root. Template objects are not listed: each one's key is in its record.
struct TrelkContentSystemGeneratorSettings {
    // Root of a content system: TrelkContentSystem.
    std::string TrelkSystemTemplate;
    // TrelkStickerSpriteStickerObject.
    std::string StickerTemplate;
    // TrelkTextStickerObject.
    std::string TextTemplate;
    // TrelkStickerImportedImageStickerObject.
    std::string ImportedImageTemplate;
};

// Field names keep their lower-case form, as the recorder's documents name them.
struct VideoRecordingSettings {
    // Seconds; drives the automatic stop and the progress bar.
    float maxRecordingTime = 10.0f;
    // Encoded frame size, pixels.
    int32_t videoWidth = 720;
    int32_t videoHeight = 1280;
};

// The trending-sticker client's query. The key is a secret: sent, never logged.
struct GiphySettings {
    // Ends with "/"; empty: the configuration's server address + "/giphy/v1/" (the local
    // backend's stand-in).
    std::string BaseAddress;
    std::string ApiKey;
    // Results per request, 1 to 50, from Offset (>= 0).
    int32_t Limit = 25;
    int32_t Offset = 0;
    std::string Rating = "g";
    std::string Language = "en";
};

}  // namespace trelk
