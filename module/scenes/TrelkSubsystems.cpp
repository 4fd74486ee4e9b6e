#include "module/scenes/TrelkSubsystems.h"

#include "module/analytics/AnalyticsInstaller.h"
#include "module/ar/ArInstallers.h"
#include "module/ar/LocationInstaller.h"
#include "module/ar/discovery/DiscoveryInstaller.h"
#include "module/ar/publishing/PublishingInstaller.h"
#include "module/content/TrelkContentSystemGeneratorInstaller.h"
#include "module/core/TrelkModule.h"
#include "module/creation/CreationToolsInstaller.h"
#include "module/creation/GifStickersSetup.h"
#include "module/creation/TemplateContentInstaller.h"
#include "module/mapping/MappingInstaller.h"
#include "module/media/MediaInstaller.h"
#include "module/media/VideoPlayerInstaller.h"
#include "module/networking/NetworkingInstaller.h"
#include "module/scenes/GifAdapter.h"
#include "module/scenes/VideoAdapter.h"
#include "module/ui/ViewShellSetup.h"

namespace trelk {

void UseTrelkSubsystems(TrelkModule& module) {
    UseNetworking();
    UseAnalytics();
    UseContent();
    UseAr(module);
    UseMedia();
    UseVideoAdapter();
    UseGifAdapter(module);
    UseVideoPlayback(module);
    UseLocation();
    UseCreationTools(module);
    UseGifStickers(module);
    UseTemplateContentTools();
    ViewShellOptions shell;
    shell.DiscoveryInitView = AddDiscoveryInitView;
    UseViewShell(module, shell);
    // After the view shell, whose canvas and popups the discovery scene builds on.
    UseDiscovery(module);
    // After the view shell too: its popup database takes the photosphere's and publishing's
    // popups.
    UseMapping(module);
    UsePublishing(module);
}

}  // namespace trelk
