#pragma once
// Forward declarations of the networking services, for headers that only pass them around.

namespace trelk {

class ContentDownloadUtils;
class IPopupPresenter;
class JsonRestClient;
class NetworkingManager;
class ScenePopupPresenter;
class TrelkDataManager;
class UserDataManager;

}  // namespace trelk
