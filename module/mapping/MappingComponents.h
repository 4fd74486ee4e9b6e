#pragma once
// The component types the mapping-system template of the asset pack names, for the catalogue's
// registry, and the arrows' animation-event methods:
//   "Photosphere"                     "_percentageBetweenCanvasAndCamera",
//   "_minDistanceFromCameraInMeters",
//                                     "_maxDistanceFromCameraInMeters"
//   "PhotosphereRaycasting"           "FillingTime", "FacingAngle", "_photosphereLayer" (a layer
//                                     name), "_raycastListeners" (paths, in order first, right,
//                                     left)
//   "PhotosphereRaycastListener"      "_boxColliderEnabled"
//   "PhotosphereAnimationController"  "_leftCube", "_rightCube", "_leftArrowAnimator",
//                                     "_rightArrowAnimator", "_leftFillingListener",
//                                     "_rightFillingListener" (paths)
//   "PhotosphereAnimationEvents"      "_leftCube", "_rightCube" (paths of the cubes' animators)
//   "LineRendererScroll"              "_maxVertex", "_speed", "_point1".."_point3" (paths)
// Registering again replaces them.

namespace engine {
class AssetCatalog;
}

namespace trelk {

void RegisterMappingComponents(engine::AssetCatalog& catalog);

}  // namespace trelk
