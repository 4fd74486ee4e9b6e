#include "module/media/MediaInstaller.h"

#include "engine/di/DiContext.h"
#include "module/core/WiringSlots.h"
#include "module/media/ScreenshotManager.h"

namespace trelk {

namespace {

class CaptureInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override {
        context.BindSingle<ScreenshotManager>([](engine::Resolver& resolver) {
            return std::make_unique<ScreenshotManager>(
                resolver.Resolve<engine::SignalBus>(),
                resolver.Resolve<ScreenshotManagerSettings>(),
                resolver.TryResolve<engine::AssetCatalog>(),
                resolver.TryResolve<platform::IGalleryService>(),
                resolver.TryResolve<platform::IShareSheet>());
        });
    }
};

}  // namespace

void UseMedia() {
    SetWiring(WiringSlot::AppCapture, "screenshots", []() -> std::unique_ptr<engine::Installer> {
        return std::make_unique<CaptureInstaller>();
    });
}

}  // namespace trelk
