/*
 * Registers how the capture services are built. UseMedia puts two installer factories into the
 * core's wiring slots; each installer then binds its services to a context through lambdas that
 * resolve the constructor arguments. The screenshot manager and the shared video recorder go into
 * one slot, and the photosphere's recorder, which depends on that video recorder, into another.
 */
#include "module/media/MediaInstaller.h"

#include "engine/di/DiContext.h"
#include "module/core/SettingsInstallers.h"
#include "module/core/WiringSlots.h"
#include "module/media/PhotosphereVideoRecorder.h"
#include "module/media/ScreenshotManager.h"
#include "module/media/VideoRecorder.h"
#include "module/networking/TrelkDataManager.h"
#include "platform/ar/ArCameraBackground.h"
#include "platform/video/IMediaRecorder.h"
#include "platform/video/IMoviePlayer.h"

#include <string>

namespace trelk {

namespace {

class CaptureInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override {
        // The bus and the settings are required. The arguments taken with TryResolve are optional
        // and reach the constructor as pointers that may be null, so a platform without a gallery
        // or share sheet can still bind this service.
        context.BindSingle<ScreenshotManager>([](engine::Resolver& resolver) {
            return std::make_unique<ScreenshotManager>(
                resolver.Resolve<engine::SignalBus>(),
                resolver.Resolve<ScreenshotManagerSettings>(),
                resolver.TryResolve<engine::AssetCatalog>(),
                resolver.TryResolve<platform::IGalleryService>(),
                resolver.TryResolve<platform::IShareSheet>());
        });
        // Only the bus is required here; encoder, gallery and movie player may each be absent.
        context.BindSingle<VideoRecorder>([](engine::Resolver& resolver) {
            return std::make_unique<VideoRecorder>(
                resolver.Resolve<engine::SignalBus>(),
                resolver.TryResolve<platform::IMediaRecorderFactory>(),
                resolver.TryResolve<platform::IGalleryService>(),
                resolver.TryResolve<platform::IMoviePlayer>());
        });
    }
};

// "Creation": the photosphere's recording of the camera feed, with the settings bound as
// "Photosphere".
class PhotosphereRecordingInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override {
        // The record manager and the camera background may be null, which the recorder's
        // constructor allows. VideoRecorder is required and is bound by CaptureInstaller, so it
        // must be resolvable from this context too.
        context.BindSingle<PhotosphereVideoRecorder>([](engine::Resolver& resolver) {
            const auto& settings = resolver.Resolve<VideoRecordingSettingsCatalog>();
            return std::make_unique<PhotosphereVideoRecorder>(
                resolver.Resolve<engine::SignalBus>(), resolver.TryResolve<TrelkDataManager>(),
                resolver.TryResolve<platform::ArCameraBackground>(),
                resolver.Resolve<VideoRecorder>(),
                settings.Get(std::string(PhotosphereVideoRecorder::SettingsId)));
        });
    }
};

}  // namespace

void UseMedia() {
    // The slot receives a function that makes the installer, so no installer is created by this
    // call itself.
    SetWiring(WiringSlot::AppCapture, "screenshots", []() -> std::unique_ptr<engine::Installer> {
        return std::make_unique<CaptureInstaller>();
    });
    SetWiring(WiringSlot::CreationManagers, "photosphere video recorder",
              []() -> std::unique_ptr<engine::Installer> {
                  return std::make_unique<PhotosphereRecordingInstaller>();
              });
}

}  // namespace trelk
