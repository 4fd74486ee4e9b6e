// Fuzzes the settings loader. It reads files only, so each input is written to the settings files
// of a scratch settings folder first (the loaders ignore keys that are not theirs, so one object
// can serve every file). Bad settings must fail with SettingsError naming the file that was
// read, and nothing else; settings that load keep the ranges the loader checks. The whole
// folder loads only through the one configuration file it holds, so a configuration name can
// never make the loader read a file somewhere else.
#include "fuzz/FuzzSupport.h"
#include "module/core/SettingsLoader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

constexpr const char* Configuration = "Default";

template <class Settings, class Load>
std::optional<Settings> TryLoad(Load load, const fs::path& file) {
    try {
        return load(file);
    } catch (const trelk::SettingsError& error) {
        fuzz::Check(error.File() == file, "a settings error names the file that was read",
                    error.what());
        return std::nullopt;
    }
}

bool Finite(float value) {
    return std::isfinite(value);
}

bool PlainFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

void CheckApp(const trelk::AppSettings& s) {
    fuzz::Check(s.UserImportedImageMaxFileSize > 0 && s.MaxTextureSize > 0.0f &&
                    Finite(s.MaxTextureSize) && Finite(s.DesiredUpdateDistance) &&
                    Finite(s.DesiredAccuracy) && Finite(s.LocationUpdateRate),
                "app settings keep their ranges");
}

void CheckVideo(const trelk::VideoRecordingSettings& s) {
    fuzz::Check(s.maxRecordingTime > 0.0f && Finite(s.maxRecordingTime) && s.videoWidth > 0 &&
                    s.videoHeight > 0 && s.videoWidth % 2 == 0 && s.videoHeight % 2 == 0,
                "video settings keep their ranges");
}

void CheckScreenshot(const trelk::ScreenshotManagerSettings& s) {
    fuzz::Check(PlainFolderName(s.SavedImagesFolderName), "the photo album is a plain folder name",
                s.SavedImagesFolderName);
}

void CheckGenerator(const trelk::TrelkContentSystemGeneratorSettings& s) {
    fuzz::Check(!s.TrelkSystemTemplate.empty() && !s.StickerTemplate.empty() &&
                    !s.TextTemplate.empty() && !s.ImportedImageTemplate.empty(),
                "the generator's settings name all four templates");
}

void CheckCreation(const trelk::ARCreationManagerSettings& s) {
    fuzz::Check(s.PlaneFadeDuration >= 0.0f && Finite(s.PlaneFadeDuration),
                "the plane fade duration is a finite non-negative number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const fs::path folder = fuzz::ScratchFolder::Path() / "settings";
    const fs::path app = fuzz::ScratchFolder::Write("settings/AppSettings.json", text);
    const fs::path manager =
        fuzz::ScratchFolder::Write("settings/ProjectConfigurationManager.json", text);
    const fs::path project = fuzz::ScratchFolder::Write(
        fs::path("settings/ProjectConfigurations") / (std::string(Configuration) + ".json"), text);
    const fs::path creation =
        fuzz::ScratchFolder::Write("settings/ARCreationManagerSettings.json", text);
    const fs::path screenshot =
        fuzz::ScratchFolder::Write("settings/ScreenshotManagerSettings.json", text);
    const fs::path video =
        fuzz::ScratchFolder::Write("settings/VideoRecordingSettings/Portrait.json", text);
    const fs::path generator =
        fuzz::ScratchFolder::Write("settings/TrelkContentSystemGeneratorSettings.json", text);

    const auto appSettings = TryLoad<trelk::AppSettings>(trelk::LoadAppSettings, app);
    const auto projectSettings =
        TryLoad<trelk::ProjectConfiguration>(trelk::LoadProjectConfiguration, project);
    const auto creationSettings =
        TryLoad<trelk::ARCreationManagerSettings>(trelk::LoadARCreationManagerSettings, creation);
    const auto screenshotSettings =
        TryLoad<trelk::ScreenshotManagerSettings>(trelk::LoadScreenshotManagerSettings, screenshot);
    const auto videoSettings =
        TryLoad<trelk::VideoRecordingSettings>(trelk::LoadVideoRecordingSettings, video);
    const auto generatorSettings = TryLoad<trelk::TrelkContentSystemGeneratorSettings>(
        trelk::LoadContentSystemGeneratorSettings, generator);
    if (appSettings) {
        CheckApp(*appSettings);
    }
    if (creationSettings) {
        CheckCreation(*creationSettings);
    }
    if (screenshotSettings) {
        CheckScreenshot(*screenshotSettings);
    }
    if (videoSettings) {
        CheckVideo(*videoSettings);
    }
    if (generatorSettings) {
        CheckGenerator(*generatorSettings);
    }

    std::optional<trelk::ModuleSettings> all;
    try {
        all = trelk::LoadModuleSettings(folder);
    } catch (const trelk::SettingsError& error) {
        // Any configuration name may be missing, but the file named must be one of the folder.
        const fs::path relative = error.File().lexically_normal().lexically_relative(folder);
        fuzz::Check(!relative.empty() && *relative.begin() != "..",
                    "a settings error names a file inside the folder", error.what());
        return 0;
    }
    fuzz::Check(
        appSettings && projectSettings && creationSettings && screenshotSettings && videoSettings &&
            generatorSettings,
        "the folder loads only when each of its files does");
    // Only ProjectConfigurations/Default.json exists, so any other name that loads was found
    // somewhere else.
    const auto document = nlohmann::json::parse(text);
    const std::string current = document.value("CurrentConfiguration", std::string());
    fuzz::Check(current == Configuration,
                "the configuration is read from ProjectConfigurations/ only", current);
    fuzz::Check(all->VideoRecording.size() == 1 && all->VideoRecording.count("Portrait") == 1,
                "the video settings are bound under their file names");
    CheckApp(all->App);
    CheckCreation(all->ARCreationManager);
    CheckScreenshot(all->ScreenshotManager);
    CheckVideo(all->VideoRecording.at("Portrait"));
    return 0;
}
