#pragma once
// Installers that bind settings objects into a context as single instances (copies the context
// owns). Video recording settings exist several times, each under an identifier; they are bound
// together as one catalogue that consumers ask by identifier.

#include "engine/di/DiContext.h"
#include "engine/di/Installer.h"
#include "module/core/Settings.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace trelk {

template <typename TSettings>
class SettingsInstaller final : public engine::Installer {
public:
    explicit SettingsInstaller(TSettings settings) : _settings(std::move(settings)) {}
    void InstallBindings(engine::DiContext& context) override {
        context.BindInstance(std::make_unique<TSettings>(_settings));
    }

private:
    TSettings _settings;
};

using AppSettingsInstaller = SettingsInstaller<AppSettings>;
using ARCreationManagerSettingsInstaller = SettingsInstaller<ARCreationManagerSettings>;
using ScreenshotManagerSettingsInstaller = SettingsInstaller<ScreenshotManagerSettings>;
using TrelkContentSystemGeneratorSettingsInstaller =
    SettingsInstaller<TrelkContentSystemGeneratorSettings>;

class VideoRecordingSettingsCatalog {
public:
    explicit VideoRecordingSettingsCatalog(std::map<std::string, VideoRecordingSettings> byId)
        : _byId(std::move(byId)) {}

    // Throws std::out_of_range naming the identifier when none is bound under it.
    [[nodiscard]] const VideoRecordingSettings& Get(const std::string& id) const {
        auto it = _byId.find(id);
        if (it == _byId.end()) {
            throw std::out_of_range("No video recording settings named '" + id + "'");
        }
        return it->second;
    }
    [[nodiscard]] bool Contains(const std::string& id) const { return _byId.contains(id); }

private:
    std::map<std::string, VideoRecordingSettings> _byId;
};

}  // namespace trelk
