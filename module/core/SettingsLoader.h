#pragma once
// Reads the settings objects from the JSON files of the asset pack's settings folder:
//
//   AppSettings.json                      AppSettings
//   ProjectConfigurationManager.json      {"CurrentConfiguration": "<name>"}
//   ProjectConfigurations/<name>.json     ProjectConfiguration
//   ARCreationManagerSettings.json        ARCreationManagerSettings
//   ScreenshotManagerSettings.json        ScreenshotManagerSettings
//   TrelkContentSystemGeneratorSettings.json  TrelkContentSystemGeneratorSettings
//   VideoRecordingSettings/<id>.json      VideoRecordingSettings bound under <id>
//   GiphySettings.json                    GiphySettings (optional: defaults when absent)
//
// Each file is one JSON object whose keys are field names. Missing keys keep their defaults and
// unknown keys are ignored; a missing file, malformed JSON, a value of the wrong type or out of
// range throws `SettingsError` naming the file (and the key).

#include "module/core/Settings.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace trelk {

class SettingsError : public std::runtime_error {
public:
    SettingsError(const std::filesystem::path& file, const std::string& problem);
    [[nodiscard]] const std::filesystem::path& File() const { return _file; }

private:
    std::filesystem::path _file;
};

// Every settings object of one build, as read from one settings folder.
struct ModuleSettings {
    AppSettings App;
    ProjectConfiguration Project;
    ARCreationManagerSettings ARCreationManager;
    ScreenshotManagerSettings ScreenshotManager;
    TrelkContentSystemGeneratorSettings ContentGenerator;
    // By identifier (file name without ".json"), in name order.
    std::map<std::string, VideoRecordingSettings> VideoRecording;
    GiphySettings Giphy;
};

[[nodiscard]] AppSettings LoadAppSettings(const std::filesystem::path& file);
[[nodiscard]] ProjectConfiguration LoadProjectConfiguration(const std::filesystem::path& file);
[[nodiscard]] ARCreationManagerSettings LoadARCreationManagerSettings(
    const std::filesystem::path& file);
[[nodiscard]] ScreenshotManagerSettings LoadScreenshotManagerSettings(
    const std::filesystem::path& file);
[[nodiscard]] VideoRecordingSettings LoadVideoRecordingSettings(const std::filesystem::path& file);
// Every template key is required.
[[nodiscard]] TrelkContentSystemGeneratorSettings LoadContentSystemGeneratorSettings(
    const std::filesystem::path& file);
[[nodiscard]] GiphySettings LoadGiphySettings(const std::filesystem::path& file);

// Reads the whole folder laid out as above. The current configuration's name must be a plain
// file name (letters, digits, '-', '_', '.'; no separators, not "." or ".."), so a settings file
// cannot point the loader outside the folder.
[[nodiscard]] ModuleSettings LoadModuleSettings(const std::filesystem::path& folder);

// The settings folder of the repository's asset pack.
[[nodiscard]] std::filesystem::path DefaultSettingsFolder();

}  // namespace trelk
