/*
 * Runs a devserver and a whole simulated phone inside the test process, so that a record can be
 * uploaded over HTTP and then opened by the real module. The backend must exist first, because the
 * phone takes its server address, bundle address, cloud anchor settings and token from it. The
 * phone's constructor installs the process-wide devices, starts the runtime, points it at the
 * backend and sends the token; its destructor undoes this with the runtime first. After that, host
 * messages go in through Send, and frames advance only when a test runs them.
 */
#include "tests/module/ar/discovery/DiscoveryPhones.h"

#include "engine/async/Awaitables.h"
#include "engine/render/ScreenCapture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"
#include "module/core/INativeAPIManager.h"
#include "module/core/NativeController.h"
#include "module/core/ProjectConfigurationManager.h"
#include "module/core/Settings.h"
#include "module/records/RecordJson.h"
#include "module/records/TrelkData.h"
#include "platform/anchors/DesktopCloudAnchorClient.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionOrigin.h"
#include "tests/module/support/TestRuntime.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace trelk::testing {

namespace {

// An unreadable file fails the test without stopping it, and the text returned is then empty.
// Binary mode keeps pictures and videos byte for byte.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool IsLocal(const NullableString& url) {
    return url && !url->empty() && !url->starts_with("http://") && !url->starts_with("https://");
}

}  // namespace

LocalBackend::LocalBackend(const std::filesystem::path& folder) : anchors(folder / "server") {
    // The template content comes from the pack's bundles, which the devserver serves.
    anchors.options.BundlesDir = std::filesystem::path(TRELK_BINARY_DIR) / "assets" / "bundles";
    // The restart must follow the change of options, so that the server the phones talk to serves
    // the bundles folder.
    anchors.Restart();
}

// The record is parsed only to find the files it names; the JSON itself is sent unchanged as the
// "spray" part. The file parts follow it, each under the name of the field it belongs to.
std::string LocalBackend::Upload(const std::string& recordJson) {
    const TrelkData record = FromPublishedJson(recordJson);
    httplib::MultipartFormDataItems parts{{"spray", recordJson, "", "application/json"}};
    auto add = [&](const std::string& part, const NullableString& url) {
        if (IsLocal(url)) {
            // The part carries only the last component of the path as its file name, so
            // "/tmp/x/hint-1.png" is sent as "hint-1.png".
            parts.push_back({part, ReadFile(*url), std::filesystem::path(*url).filename().string(),
                             "application/octet-stream"});
        }
    };
    if (record.SprayThumbnail) {
        add("screenShot", record.SprayThumbnail->Url);
    }
    if (record.SprayContext) {
        add("sprayContext", record.SprayContext->Url);
    }
    if (record.SprayImage) {
        add("sprayImage", record.SprayImage->Url);
    }
    if (record.ImportedImages) {
        for (size_t i = 0; i < record.ImportedImages->size(); ++i) {
            const auto& picture = (*record.ImportedImages)[i]->UserPicture;
            if (picture) {
                // The number is the image's index in the record, not a count of parts sent. If
                // image 1 of three has no picture, the parts are userPicture0 and userPicture2.
                add("userPicture" + std::to_string(i), picture->Url);
            }
        }
    }
    if (record.Video) {
        add("previewVideo", record.Video->VideoUrl);
        add("previewVideoThumbnail", record.Video->ThumbnailUrl);
    }
    httplib::Client client(Origin());
    const httplib::Headers headers{{"Authorization", "Bearer " + Token()}};
    const httplib::Result result =
        client.Post(anchors.options.ApiVersion + "posts/spray/", headers, parts);
    EXPECT_TRUE(result) << "the upload got no answer";
    // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value,
    // so each failure needs its own return. Without this one the next line would read a response
    // that does not exist.
    if (!result) {
        return "";
    }
    EXPECT_EQ(result->status, 200) << result->body;
    if (result->status != 200) {
        return "";
    }
    // Both at() calls throw if the answer lacks the field, so a changed response format ends the
    // test here and not with an empty id.
    return nlohmann::json::parse(result->body).at("data").at("sprayId").get<std::string>();
}

SimulatedPhone::SimulatedPhone(LocalBackend& backend, const std::filesystem::path& folder,
                               PhoneOptions options) {
    device = std::make_unique<platform::DesktopDevice>(folder / "device");
    platform::SimulatedArDeviceOptions ar;
    ar.RenderCameraImage = options.Render;
    ar.StartPose = options.Start;
    ar.ImageWidth = options.ScreenWidth;
    ar.ImageHeight = options.ScreenHeight;
    arDevice = std::make_unique<platform::SimulatedArDevice>(options.Room, ar);
    // The AR device and the anchor client are installed before the runtime is created, so they are
    // in place when the module starts.
    platform::ArSession::SetDefaultDevice(arDevice.get());
    platform::DesktopCloudAnchorClient::Install(backend.anchors.ClientSettings());

    engine::Screen::SetResolution(options.ScreenWidth, options.ScreenHeight);
    // The graphics device is left installed when a phone is destroyed. A later phone in the same
    // process uses the existing one, which keeps the size it was created with.
    if (!engine::GraphicsDevice::Exists()) {
        engine::GraphicsDevice::Install(
            engine::EglPlatform::CreateHeadless(options.ScreenWidth, options.ScreenHeight));
    }
    TrelkRuntimeOptions made;
    made.Module.PreferencesFile = folder / "prefs" / "preferences.sqlite";
    made.Module.TemporaryCacheFolder = folder / "cache";
    made.Module.AssetCacheFolder = folder / "assets";
    made.Module.AssetRemoteBaseUrl = backend.Origin() + "/bundles/";
    made.Module.Device = device->Services();
    made.Render = options.Render;
    runtime = std::make_unique<TrelkRuntime>(std::move(made));
    runtime->Start();
    runtime->Step();

    TrelkModule& module = runtime->Module();
    ProjectConfiguration configuration;
    configuration.ServerAddress = backend.Origin();
    configuration.ApiVersion = backend.anchors.options.ApiVersion;
    configuration.AllowAnalytics = true;
    module.Resolve<ProjectConfigurationManager>().SetCurrentConfiguration(configuration);
    // The hook runs after Start and one step, so it cannot affect what those have already read. It
    // does come before the token and before a test can open a trelk.
    if (options.Settings) {
        options.Settings(module.Resolve<AppSettings>());
    }
    host = dynamic_cast<NativeAPIManagerEditor*>(&module.Resolve<INativeAPIManager>());
    EXPECT_NE(host, nullptr) << "the desktop host bridge is not the module's";
    Send("SetFirebaseToken", LocalBackend::Token());
}

// The runtime goes first because its teardown still uses the AR device. The default device pointer
// is cleared before the device is freed, so it never points at a destroyed object.
SimulatedPhone::~SimulatedPhone() {
    runtime.reset();
    platform::ArSession::SetDefaultDevice(nullptr);
    arDevice.reset();
    platform::DesktopCloudAnchorClient::Uninstall();
    RestoreScreen();
}

void SimulatedPhone::Send(const std::string& method, const std::string& argument) {
    // A refused message returns from Send only: no frame is run, the test is marked failed and the
    // caller carries on.
    ASSERT_TRUE(NativeController::ReceiveMessage(method, argument));
    runtime->Step();
}

bool SimulatedPhone::Run(const std::function<bool()>& done, int frames) {
    return runtime->RunUntil(done, frames);
}

engine::GameObject& SimulatedPhone::Object(const std::string& path) {
    // The root by name, then the path below it, so that hidden objects are found too.
    const size_t slash = path.find('/');
    // For "Canvas/Panel/Button" the root is "Canvas" and the rest "Panel/Button". Without a slash,
    // substr(0, npos) is the whole path and the root itself is the result.
    engine::Handle<engine::GameObject> root = runtime->GetWorld().Find(path.substr(0, slash));
    engine::Transform* found = nullptr;
    if (root) {
        found = slash == std::string::npos ? &root->GetTransform()
                                           : root->GetTransform().Find(path.substr(slash + 1));
    }
    EXPECT_NE(found, nullptr) << path;
    return found->GetGameObject();
}

std::vector<std::string> SimulatedPhone::VisiblePopups() {
    std::vector<std::string> names;
    engine::Handle<engine::PopupManager> popups =
        runtime->GetWorld().FindObjectOfType<engine::PopupManager>();
    if (popups) {
        for (engine::Popup* popup : popups->VisiblePopups()) {
            names.push_back(popup->GetPopupName());
        }
    }
    return names;
}

int SimulatedPhone::EventCount(const std::string& name) const {
    int count = 0;
    for (const HostCall& call : host->CallsTo("logEvent")) {
        // The event's name is the first argument of a logEvent call; the check for empty arguments
        // comes first so that index 0 exists.
        count += !call.arguments.empty() && call.arguments[0] == name ? 1 : 0;
    }
    return count;
}

// Goes through two spaces: the active session origin turns the world pose into a session pose, and
// the AR device turns that into a room pose.
platform::Pose SimulatedPhone::RoomPoseOf(const engine::Transform& transform) const {
    return arDevice->SessionToRoom(platform::ArSessionOrigin::Active()->WorldToSession(
        {transform.Position(), transform.Rotation()}));
}

engine::Image SimulatedPhone::Screenshot() {
    std::optional<engine::Image> shot;
    // The coroutine uses its captures after it has been suspended, so both the lambda and the
    // image must outlive it. Keeping them as named locals does this; a lambda called as a
    // temporary would leave the captures dangling.
    auto capture = [&]() -> engine::Task<void> {
        co_await engine::EndOfFrame();
        shot = engine::ScreenCapture::CaptureScreenshotAsImage();
    };
    engine::Task<void> task = capture();
    // Allows five frames for the capture. If none arrives the test fails and an empty image is
    // returned.
    EXPECT_TRUE(Run([&] { return shot.has_value(); }, 5));
    return shot.value_or(engine::Image{});
}

}  // namespace trelk::testing
