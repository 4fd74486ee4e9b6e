/*
 * Turns the JSON files of a settings folder into the plain settings structs and refuses values
 * that break a field's rule. Each loader passes a lambda to ReadSettingsFile, which reads and
 * parses the text, requires an object at the root and hands over a FieldReader; the lambda starts
 * from a default-constructed struct and overwrites the fields it finds keys for. Errors of the
 * JSON reader are caught at that one place and rethrown as SettingsError with the file's name.
 * LoadModuleSettings runs the loaders one after another and stops at the first failure, so its
 * caller gets a complete ModuleSettings or an exception.
 */
#include "module/core/SettingsLoader.h"

#include "engine/base/JsonReader.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace trelk {

namespace {

using Json = nlohmann::json;

// Runs while the exception's base class is being built, before any member exists, so it works from
// its arguments alone.
std::string Describe(const std::filesystem::path& file, const std::string& problem) {
    return "settings file '" + file.string() + "': " + problem;
}

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw SettingsError(file, "cannot be opened (missing or unreadable)");
    }
    std::stringstream buffer;
    // An empty file inserts nothing and only sets the fail bit of `buffer`; str() still returns an
    // empty text, which is then left to the parser.
    buffer << in.rdbuf();
    return buffer.str();
}

// Copies present keys into fields, checking each value's type; absent keys leave the default.
// Each Read returns the member it read (nothing when the key is absent), and the checked forms
// refuse a value that `valid` does not accept, naming `what` was expected.
class FieldReader {
public:
    explicit FieldReader(const engine::JsonReader& root) : _root(root) {}

    template <typename T>
    std::optional<engine::JsonReader> Read(const char* key, T& field) const {
        auto member = Member(key);
        if (member) {
            Assign(*member, field);
        }
        return member;
    }

    template <typename T, typename Valid>
    void Read(const char* key, T& field, Valid valid, std::string_view what) const {
        // The two-argument Read has already stored the value when `valid` looks at it. An absent
        // key skips the check, so defaults are not validated here.
        if (const auto member = Read(key, field); member && !valid(field)) {
            member->Refuse(what);
        }
    }

    // A null text is an empty one.
    static std::string Text(const engine::JsonReader& member) {
        if (!member.IsNull() && !member.Value().is_string()) {
            member.Expected("a string or null");
        }
        return member.IsNull() ? std::string() : member.String();
    }

    // For required keys: a loader calls Get on the root itself, without the presence test that
    // lets Read pass over an absent key.
    [[nodiscard]] const engine::JsonReader& Root() const { return _root; }

private:
    // The field's type picks the overload and with it the JSON kind that is accepted. Fields bind
    // by non-const reference, so a numeric field of a type not listed here fails to compile
    // instead of being converted.
    static void Assign(const engine::JsonReader& member, std::string& field) {
        field = Text(member);
    }
    static void Assign(const engine::JsonReader& member, bool& field) { field = member.Bool(); }
    static void Assign(const engine::JsonReader& member, int32_t& field) { field = member.Int(); }
    static void Assign(const engine::JsonReader& member, double& field) { field = member.Number(); }
    static void Assign(const engine::JsonReader& member, float& field) { field = member.Float(); }

    // Present, null included (a null text clears it; other kinds refuse null).
    std::optional<engine::JsonReader> Member(const char* key) const {
        if (!_root.Value().contains(key)) {
            return std::nullopt;
        }
        return _root.Get(key);
    }

    // Borrowed from ReadSettingsFile's frame, so a FieldReader must not be kept after the `read`
    // callback returns.
    const engine::JsonReader& _root;
};

// Reads `file` as one JSON object with `read`; every refusal names the file.
template <typename Read>
auto ReadSettingsFile(const std::filesystem::path& file, Read read) {
    // Outside the try block, because a failure to open is already a SettingsError that names the
    // file.
    const std::string text = ReadText(file);
    try {
        const Json json = engine::JsonReader::Parse(text);
        const engine::JsonReader root(json);
        root.RequireObject();
        // `json` and `root` die with this call, so the callback must return something that owns
        // its data, such as a settings struct or a std::string, and not a view into the document.
        return read(FieldReader(root));
    } catch (const engine::JsonReadError& error) {
        throw SettingsError(file, error.what());
    }
}

// Generic, so one check serves int32_t and float fields: 0 is refused, 1 and 0.5 pass.
constexpr auto Positive = [](auto value) { return value > 0; };

bool IsPlainName(const std::string& name) {
    // "." and ".." consist of allowed characters, so the scan below would accept them; they have
    // to be excluded by name. "staging-2" passes, while "../staging" fails at its '/'.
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
    return ReadSettingsFile(file, [](const FieldReader& reader) {
        AppSettings s;
        reader.Read("DebugAuthToken", s.DebugAuthToken);
        reader.Read("TestSprayID", s.TestSprayID);
        reader.Read("AutoResolveCloudAnchorInEditor", s.AutoResolveCloudAnchorInEditor);
        reader.Read("AutoHostCloudAnchorsInEditor", s.AutoHostCloudAnchorsInEditor);
        reader.Read("UserImportedImage", s.UserImportedImage);
        // Both divide or bound picture sizes later; zero or less would only fail far from here.
        reader.Read("UserImportedImageMaxFileSize", s.UserImportedImageMaxFileSize, Positive,
                    "an integer greater than zero");
        reader.Read("MaxTextureSize", s.MaxTextureSize, Positive, "a number greater than zero");
        reader.Read("EditorLatitude", s.EditorLatitude);
        reader.Read("EditorLongitude", s.EditorLongitude);
        reader.Read("DesiredUpdateDistance", s.DesiredUpdateDistance);
        reader.Read("DesiredAccuracy", s.DesiredAccuracy);
        reader.Read("LocationUpdateRate", s.LocationUpdateRate);
        return s;
    });
}

// Every key is optional: a file with only ServerAddress keeps ApiVersion "/v1/" and all four flags
// false.
ProjectConfiguration LoadProjectConfiguration(const std::filesystem::path& file) {
    return ReadSettingsFile(file, [](const FieldReader& reader) {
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
    });
}

ARCreationManagerSettings LoadARCreationManagerSettings(const std::filesystem::path& file) {
    return ReadSettingsFile(file, [](const FieldReader& reader) {
        ARCreationManagerSettings s;
        // Zero is a legal duration here, so Positive would be too strict: 0 and 0.5 pass, -0.1 is
        // refused.
        reader.Read(
            "PlaneFadeDuration", s.PlaneFadeDuration, [](float v) { return v >= 0.0f; },
            "a number of seconds, 0 or more");
        return s;
    });
}

ScreenshotManagerSettings LoadScreenshotManagerSettings(const std::filesystem::path& file) {
    return ReadSettingsFile(file, [](const FieldReader& reader) {
        ScreenshotManagerSettings s;
        reader.Read("WatermarkTexture", s.WatermarkTexture);
        // The album name becomes a folder name on the device.
        reader.Read(
            "SavedImagesFolderName", s.SavedImagesFolderName,
            [](const std::string& album) {
                // Looser than IsPlainName, since the default "Trelk.AR Images" contains a space. A
                // null in the file arrives as an empty text and is refused, whereas an absent key
                // keeps the default.
                return !album.empty() && album != "." && album != ".." &&
                       album.find_first_of("/\\") == std::string::npos;
            },
            "a folder name without path separators");
        return s;
    });
}

VideoRecordingSettings LoadVideoRecordingSettings(const std::filesystem::path& file) {
    return ReadSettingsFile(file, [](const FieldReader& reader) {
        VideoRecordingSettings s;
        reader.Read("maxRecordingTime", s.maxRecordingTime, Positive,
                    "a number of seconds greater than zero");
        // The encoder takes yuv420p, which needs even frame sizes.
        const auto evenSize = [](int32_t v) { return v > 0 && v % 2 == 0; };
        // 720 passes, 721 fails on its remainder of 1 and -2 on its sign.
        reader.Read("videoWidth", s.videoWidth, evenSize, "an even number of pixels above zero");
        reader.Read("videoHeight", s.videoHeight, evenSize, "an even number of pixels above zero");
        return s;
    });
}

TrelkContentSystemGeneratorSettings LoadContentSystemGeneratorSettings(
    const std::filesystem::path& file) {
    return ReadSettingsFile(file, [](const FieldReader& reader) {
        TrelkContentSystemGeneratorSettings s;
        // Pairs each key with the address of its field in the local `s`, so a new template needs
        // only one more row to be required and checked.
        const std::pair<const char*, std::string*> keys[] = {
            {"TrelkSystemTemplate", &s.TrelkSystemTemplate},
            {"StickerTemplate", &s.StickerTemplate},
            {"TextTemplate", &s.TextTemplate},
            {"ImportedImageTemplate", &s.ImportedImageTemplate},
        };
        for (const auto& [key, field] : keys) {
            const engine::JsonReader member = reader.Root().Get(key);
            *field = FieldReader::Text(member);
            // Catches null as well as "", because Text turns both into an empty string.
            if (field->empty()) {
                member.Refuse("the name of an object template of the catalogue");
            }
        }
        return s;
    });
}

GiphySettings LoadGiphySettings(const std::filesystem::path& file) {
    return ReadSettingsFile(file, [](const FieldReader& reader) {
        GiphySettings s;
        // Null and "" both pass and leave the address empty. The empty test must come first, as
        // back() on an empty string is undefined.
        reader.Read(
            "BaseAddress", s.BaseAddress,
            [](const std::string& address) { return address.empty() || address.back() == '/'; },
            "an address ending with '/' (or empty)");
        reader.Read("ApiKey", s.ApiKey);
        reader.Read(
            "Limit", s.Limit, [](int32_t v) { return v >= 1 && v <= 50; },
            "an integer from 1 to 50");
        reader.Read(
            "Offset", s.Offset, [](int32_t v) { return v >= 0; }, "an integer, 0 or more");
        reader.Read("Rating", s.Rating);
        reader.Read("Language", s.Language);
        return s;
    });
}

ModuleSettings LoadModuleSettings(const std::filesystem::path& folder) {
    ModuleSettings settings;
    settings.App = LoadAppSettings(folder / "AppSettings.json");

    // This file only selects the next one: "staging" leads to ProjectConfigurations/staging.json.
    const std::string current = ReadSettingsFile(
        folder / "ProjectConfigurationManager.json", [](const FieldReader& reader) {
            const engine::JsonReader member = reader.Root().Get("CurrentConfiguration");
            std::string name = FieldReader::Text(member);
            // Checked inside the callback, where `member` is still at hand to refuse and
            // ReadSettingsFile adds the file's name to the error.
            if (!IsPlainName(name)) {
                member.Refuse(
                    "the name of a configuration file in ProjectConfigurations/ (a plain name "
                    "without separators)");
            }
            return name;
        });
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
    // The overload with an error code returns false instead of throwing a filesystem_error, so a
    // missing folder is reported as a SettingsError like the other failures.
    if (!std::filesystem::is_directory(videoFolder, error)) {
        throw SettingsError(videoFolder, "folder is missing");
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(videoFolder)) {
        // Subfolders are not searched, and the extension must match exactly: "story.JSON" is
        // skipped. A folder without matching files yields an empty map, not an error.
        if (entry.is_regular_file() && entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order. The map sorts its keys anyway; sorting the paths
    // makes the same file be reported first when several are bad.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        // stem() drops only the last extension, so "story.hd.json" is stored under "story.hd".
        settings.VideoRecording[file.stem().string()] = LoadVideoRecordingSettings(file);
    }
    // Without this file Giphy keeps its default values; one that is found but holds a refused
    // value still fails the whole load.
    if (std::filesystem::exists(folder / "GiphySettings.json", error)) {
        settings.Giphy = LoadGiphySettings(folder / "GiphySettings.json");
    }
    return settings;
}

std::filesystem::path DefaultSettingsFolder() {
    // The folder is not checked here; if it is missing, LoadModuleSettings fails on
    // AppSettings.json, the first file it opens.
    return std::filesystem::path(TRELK_ASSETS_DIR) / "settings";
}

}  // namespace trelk
