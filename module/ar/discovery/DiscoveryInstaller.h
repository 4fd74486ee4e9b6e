#pragma once
// The discovery flow's place in the module (UseDiscovery, after UseViewShell, before the module
// starts):
//   - "Discovery"'s managers: ARDiscoveryManager;
//   - the scene's objects: a canvas "Discovery" under the view shell's (so the shell's popups stay
//     on top) with DiscoveryScanningView and TrelkDiscoveredView (photo button, like toggle,
//     charity panel), the photo screens (PhotoCaptureView, PhotoCapturedView with save, share
//     and back), and the discovery popups in the shell's popup database;
//   - the start view: AddDiscoveryInitView, which the view shell calls for the discovery scene's
//     init view (ViewShellOptions::DiscoveryInitView).

#include "engine/di/Installer.h"

namespace engine {
class GameObject;
}

namespace trelk {

class AppInitView;
class TrelkModule;

class DiscoveryManagersInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

void UseDiscovery(TrelkModule& module);
// The wiring part alone (tests that build their own scenes).
void UseDiscoveryWiring();
// The scene objects part: what UseDiscovery adds to the discovery scene, once the view shell's
// canvas and popup database are there.
void BuildDiscoverySceneObjects();
// Puts a DiscoveryInitView on `object`.
AppInitView& AddDiscoveryInitView(engine::GameObject& object);

// Object names, for runners and tests that look the pieces up (paths under the canvas).
namespace DiscoveryObjects {
inline constexpr const char* Canvas = "Discovery";
inline constexpr int CanvasSortingOrder = -10;
inline constexpr const char* ScanningView = "DiscoveryScanningView";
inline constexpr const char* HintImage = "DiscoveryScanningView/HintFrame/HintImage";
inline constexpr const char* PhoneScanningImage = "DiscoveryScanningView/PhoneScanningImage";
inline constexpr const char* PlayVideoHintButton = "DiscoveryScanningView/PlayVideoHintButton";
inline constexpr const char* VideoHintInfo = "DiscoveryScanningView/VideoHintInfo";
inline constexpr const char* DiscoveredView = "TrelkDiscoveredView";
inline constexpr const char* PhotoButton = "TrelkDiscoveredView/PhotoButton";
inline constexpr const char* LikeToggle = "TrelkDiscoveredView/LikeToggle";
inline constexpr const char* CharityPanel = "TrelkDiscoveredView/CharityPanel";
inline constexpr const char* CharityName = "TrelkDiscoveredView/CharityPanel/CharityName";
inline constexpr const char* DonateButton = "TrelkDiscoveredView/CharityPanel/DonateButton";
inline constexpr const char* CharityTipsPanel = "TrelkDiscoveredView/CharityTipsPanel";
inline constexpr const char* PhotoCaptureView = "PhotoCaptureView";
inline constexpr const char* CaptureButton = "PhotoCaptureView/CaptureButton";
inline constexpr const char* PhotoCapturedView = "PhotoCapturedView";
inline constexpr const char* CapturedPhoto = "PhotoCapturedView/Photo";
inline constexpr const char* SavePhotoButton = "PhotoCapturedView/SaveButton";
inline constexpr const char* SharePhotoButton = "PhotoCapturedView/ShareButton";
inline constexpr const char* PhotoDoneButton = "PhotoCapturedView/BackButton";
}  // namespace DiscoveryObjects

}  // namespace trelk
