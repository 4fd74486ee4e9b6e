#include "module/core/SettingsLoader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace trelk {

namespace {

using Json = nlohmann::json;

std::string Describe(const std::filesystem::path& file, const std::string& problem) {
    return "settings file '" + file.string() + "': " + problem;
}

Json ReadObject(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw SettingsError(file, "cannot be opened (missing or unreadable)");
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    Json json;
    try {
        json = Json::parse(buffer.str());
    } catch (const Json::exception& error) {
        // Not only parse_error: a number too large for a double is out_of_range.
        throw SettingsError(file, std::string("is not valid JSON: ") + error.what());
    }
    if (!json.is_object()) {
        throw SettingsError(file, "must hold one JSON object");
    }
    return json;
}

// Copies present keys into fields, checking each value's type; absent keys leave the default.
class FieldReader {
public:
    FieldReader(const std::filesystem::path& file, const Json& json) : _file(file), _json(json) {}

    void Read(const char* key, std::string& field) const {
        const Json* value = Find(key);
        if (value == nullptr) {
            return;
        }
        if (value->is_null()) {
            field.clear();
        } else if (value->is_string()) {
            field = value->get<std::string>();
        } else {
            Fail(key, "must be a text or null");
        }
    }

    void Read(const char* key, bool& field) const {
        const Json* value = Find(key);
        if (value == nullptr) {
            return;
        }
        if (!value->is_boolean()) {
            Fail(key, "must be true or false");
        }
        field = value->get<bool>();
    }

    void Read(const char* key, int32_t& field) const {
        const Json* value = Find(key);
        if (value == nullptr) {
            return;
        }
        if (!value->is_number_integer()) {
            Fail(key, "must be an integer");
        }
        if (value->is_number_unsigned()) {
            const auto v = value->get<uint64_t>();
            if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
                Fail(key, "is out of the 32-bit integer range");
            }
            field = static_cast<int32_t>(v);
            return;
        }
        const auto v = value->get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
            Fail(key, "is out of the 32-bit integer range");
        }
        field = static_cast<int32_t>(v);
    }

    void Read(const char* key, double& field) const {
        const Json* value = Find(key);
        if (value == nullptr) {
            return;
        }
        if (!value->is_number()) {
            Fail(key, "must be a number");
        }
        field = value->get<double>();
    }

    void Read(const char* key, float& field) const {
        double v = field;
        Read(key, v);
        if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) {
            Fail(key, "is out of the 32-bit float range");
        }
        field = static_cast<float>(v);
    }

    [[noreturn]] void Fail(const char* key, const std::string& problem) const {
        throw SettingsError(_file, std::string("key \"") + key + "\" " + problem);
    }

private:
    const Json* Find(const char* key) const {
        auto it = _json.find(key);
        return it == _json.end() ? nullptr : &*it;
    }

    const std::filesystem::path& _file;
    const Json& _json;
};

void CheckPositive(const FieldReader& reader, const char* key, float value) {
    if (!(value > 0.0f)) {
        reader.Fail(key, "must be greater than zero");
    }
}

void CheckPositive(const FieldReader& reader, const char* key, int32_t value) {
    if (value <= 0) {
        reader.Fail(key, "must be greater than zero");
    }
}

bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

}  // namespace

SettingsError::SettingsError(const std::filesystem::path& file, const std::string& problem)
    : std::runtime_error(Describe(file, problem)), _file(file) {
}

AppSettings LoadAppSettings(const std::filesystem::path& file) {
    const Json json = ReadObject(file);
    const FieldReader reader(file, json);
    AppSettings s;
    reader.Read("DebugAuthToken", s.DebugAuthToken);
    reader.Read("TestSprayID", s.TestSprayID);
    reader.Read("AutoResolveCloudAnchorInEditor", s.AutoResolveCloudAnchorInEditor);
    reader.Read("AutoHostCloudAnchorsInEditor", s.AutoHostCloudAnchorsInEditor);
    reader.Read("UserImportedImage", s.UserImportedImage);
    reader.Read("UserImportedImageMaxFileSize", s.UserImportedImageMaxFileSize);
    reader.Read("MaxTextureSize", s.MaxTextureSize);
    reader.Read("EditorLatitude", s.EditorLatitude);
    reader.Read("EditorLongitude", s.EditorLongitude);
    reader.Read("DesiredUpdateDistance", s.DesiredUpdateDistance);
    reader.Read("DesiredAccuracy", s.DesiredAccuracy);
    reader.Read("LocationUpdateRate", s.LocationUpdateRate);
    // Both divide or bound picture sizes later; zero or less would only fail far from here.
    CheckPositive(reader, "UserImportedImageMaxFileSize", s.UserImportedImageMaxFileSize);
    CheckPositive(reader, "MaxTextureSize", s.MaxTextureSize);
    return s;
}

ProjectConfiguration LoadProjectConfiguration(const std::filesystem::path& file) {
    const Json json = ReadObject(file);
    const FieldReader reader(file, json);
    ProjectConfiguration c;
    reader.Read("ConfigurationName", c.ConfigurationName);
    reader.Read("ServerAddress", c.ServerAddress);
    reader.Read("ApiVersion", c.ApiVersion);
    reader.Read("IsMergedBuild", c.IsMergedBuild);
    reader.Read("AllowAnalytics", c.AllowAnalytics);
    reader.Read("AllowLogTracking", c.AllowLogTracking);
    reader.Read("AllowDynamicContentPlacementView", c.AllowDynamicContentPlacementView);
    reader.Read("AssetCatalogueProfile", c.AssetCatalogueProfile);
    return c;
}

ARCreationManagerSettings LoadARCreationManagerSettings(const std::filesystem::path& file) {
    const Json json = ReadObject(file);
    const FieldReader reader(file, json);
    ARCreationManagerSettings s;
    reader.Read("PlaneFadeDuration", s.PlaneFadeDuration);
    if (s.PlaneFadeDuration < 0.0f) {
        reader.Fail("PlaneFadeDuration", "must not be negative");
    }
    return s;
}

ScreenshotManagerSettings LoadScreenshotManagerSettings(const std::filesystem::path& file) {
    const Json json = ReadObject(file);
    const FieldReader reader(file, json);
    ScreenshotManagerSettings s;
    reader.Read("WatermarkTexture", s.WatermarkTexture);
    reader.Read("SavedImagesFolderName", s.SavedImagesFolderName);
    // The album name becomes a folder name on the device.
    const std::string& album = s.SavedImagesFolderName;
    if (album.empty() || album == "." || album == ".." ||
        album.find_first_of("/\\") != std::string::npos) {
        reader.Fail("SavedImagesFolderName", "must be a folder name without path separators");
    }
    return s;
}

VideoRecordingSettings LoadVideoRecordingSettings(const std::filesystem::path& file) {
    const Json json = ReadObject(file);
    const FieldReader reader(file, json);
    VideoRecordingSettings s;
    reader.Read("maxRecordingTime", s.maxRecordingTime);
    reader.Read("videoWidth", s.videoWidth);
    reader.Read("videoHeight", s.videoHeight);
    CheckPositive(reader, "maxRecordingTime", s.maxRecordingTime);
    CheckPositive(reader, "videoWidth", s.videoWidth);
    CheckPositive(reader, "videoHeight", s.videoHeight);
    // The encoder takes yuv420p, which needs even frame sizes.
    if (s.videoWidth % 2 != 0 || s.videoHeight % 2 != 0) {
        reader.Fail("videoWidth", "and videoHeight must be even");
    }
    return s;
}

TrelkContentSystemGeneratorSettings LoadContentSystemGeneratorSettings(
    const std::filesystem::path& file) {
    const Json json = ReadObject(file);
    const FieldReader reader(file, json);
    TrelkContentSystemGeneratorSettings s;
    const std::pair<const char*, std::string*> keys[] = {
        {"TrelkSystemTemplate", &s.TrelkSystemTemplate},
        {"StickerTemplate", &s.StickerTemplate},
        {"TextTemplate", &s.TextTemplate},
        {"ImportedImageTemplate", &s.ImportedImageTemplate},
    };
    for (const auto& [key, field] : keys) {
        reader.Read(key, *field);
        if (field->empty()) {
            reader.Fail(key, "must name an object template of the catalogue");
        }
    }
    return s;
}

GiphySettings LoadGiphySettings(const std::filesystem::path& file) {
    const Json json = ReadObject(file);
    const FieldReader reader(file, json);
    GiphySettings s;
    reader.Read("BaseAddress", s.BaseAddress);
    reader.Read("ApiKey", s.ApiKey);
    reader.Read("Limit", s.Limit);
    reader.Read("Offset", s.Offset);
    reader.Read("Rating", s.Rating);
    reader.Read("Language", s.Language);
    if (s.Limit < 1 || s.Limit > 50) {
        reader.Fail("Limit", "must be from 1 to 50");
    }
    if (s.Offset < 0) {
        reader.Fail("Offset", "must not be negative");
    }
    if (!s.BaseAddress.empty() && s.BaseAddress.back() != '/') {
        reader.Fail("BaseAddress", "must end with '/'");
    }
    return s;
}

ModuleSettings LoadModuleSettings(const std::filesystem::path& folder) {
    ModuleSettings settings;
    settings.App = LoadAppSettings(folder / "AppSettings.json");

    const auto managerFile = folder / "ProjectConfigurationManager.json";
    const Json manager = ReadObject(managerFile);
    std::string current;
    FieldReader(managerFile, manager).Read("CurrentConfiguration", current);
    if (!IsPlainName(current)) {
        throw SettingsError(managerFile,
                            "key \"CurrentConfiguration\" must name a configuration file in "
                            "ProjectConfigurations/ (a plain name without separators)");
    }
    settings.Project =
        LoadProjectConfiguration(folder / "ProjectConfigurations" / (current + ".json"));

    settings.ARCreationManager =
        LoadARCreationManagerSettings(folder / "ARCreationManagerSettings.json");
    settings.ScreenshotManager =
        LoadScreenshotManagerSettings(folder / "ScreenshotManagerSettings.json");
    settings.ContentGenerator =
        LoadContentSystemGeneratorSettings(folder / "TrelkContentSystemGeneratorSettings.json");

    const auto videoFolder = folder / "VideoRecordingSettings";
    std::error_code error;
    if (!std::filesystem::is_directory(videoFolder, error)) {
        throw SettingsError(videoFolder, "folder is missing");
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(videoFolder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        settings.VideoRecording[file.stem().string()] = LoadVideoRecordingSettings(file);
    }
    if (std::filesystem::exists(folder / "GiphySettings.json", error)) {
        settings.Giphy = LoadGiphySettings(folder / "GiphySettings.json");
    }
    return settings;
}

std::filesystem::path DefaultSettingsFolder() {
    return std::filesystem::path(TRELK_ASSETS_DIR) / "settings";
}

}  // namespace trelk
