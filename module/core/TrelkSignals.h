#pragma once
// The vocabulary of the module's event bus: one type per signal, grouped as the signals installer
// declares them. Record signals are plain values copied by value. The two object signals
// (`TrelkContentSystemContentUpdatedSignal`, `SetManipulationStateSignal`) take their one value at
// construction and expose it read-only. Each type's `Name` is how the bus names it in log lines.
// Pointers in payloads refer to objects owned elsewhere; they are valid only while the fire call
// runs, and a handler that keeps one must take a weak handle.

#include "engine/base/math.h"
#include "module/core/AnalyticsEventData.h"
#include "module/core/Fwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelk::TrelkSignals {

namespace Core {
struct ApplicationInitCompleteSignal {
    static constexpr std::string_view Name = "ApplicationInitCompleteSignal";
};
struct AppInitViewHiddenSignal {
    static constexpr std::string_view Name = "AppInitViewHiddenSignal";
};
struct ExitArModuleSignal {
    static constexpr std::string_view Name = "ExitArModuleSignal";
};
struct StartResolvingSignal {
    static constexpr std::string_view Name = "StartResolvingSignal";
};
struct StartPublishFlowSignal {
    static constexpr std::string_view Name = "StartPublishFlowSignal";
};
}  // namespace Core

namespace Networking {
// Carries the signed-in host user's auth token: never log a value of this type.
struct FirebaseAccessTokenRefreshedSignal {
    static constexpr std::string_view Name = "FirebaseAccessTokenRefreshedSignal";
    std::string AccessToken;
};
}  // namespace Networking

namespace Anchors {
struct SessionAnchorGeneratedSignal {
    static constexpr std::string_view Name = "SessionAnchorGeneratedSignal";
    // The local AR anchor the user placed.
    platform::ArAnchor* SessionAnchor = nullptr;
};
}  // namespace Anchors

namespace CloudAnchors {
struct CloudAnchorHostSuccessSignal {
    static constexpr std::string_view Name = "CloudAnchorHostSuccessSignal";
    engine::Transform* CloudAnchorTransform = nullptr;
    std::string CloudAnchorId;
};
struct CloudAnchorHostFailureSignal {
    static constexpr std::string_view Name = "CloudAnchorHostFailureSignal";
    std::string Error;
};
struct CloudAnchorResolveSuccessSignal {
    static constexpr std::string_view Name = "CloudAnchorResolveSuccessSignal";
    engine::Transform* CloudAnchorTransform = nullptr;
};
struct CloudAnchorResolveFailureSignal {
    static constexpr std::string_view Name = "CloudAnchorResolveFailureSignal";
    std::string CloudAnchorId;
    std::string Error;
};
struct SkipCloudAnchorHostingSignal {
    static constexpr std::string_view Name = "SkipCloudAnchorHostingSignal";
};
}  // namespace CloudAnchors

namespace Trelks {
struct DiscoverTrelkSignal {
    static constexpr std::string_view Name = "DiscoverTrelkSignal";
    std::string TrelkId;
};
struct TrelkDiscoveredSignal {
    static constexpr std::string_view Name = "TrelkDiscoveredSignal";
};
struct TrelkPublishedSignal {
    static constexpr std::string_view Name = "TrelkPublishedSignal";
    std::string TrelkId;
};
struct TrelkPublishFailedSignal {
    static constexpr std::string_view Name = "TrelkPublishFailedSignal";
    std::string Error;
};
}  // namespace Trelks

namespace Screenshot {
struct RequestScreenshotCaptureSignal {
    static constexpr std::string_view Name = "RequestScreenshotCaptureSignal";
};
struct ScreenshotCaptureCompleteSignal {
    static constexpr std::string_view Name = "ScreenshotCaptureCompleteSignal";
};
}  // namespace Screenshot

namespace Photosphere {
struct PhotosphereStartedSignal {
    static constexpr std::string_view Name = "PhotosphereStartedSignal";
};
struct IndicatorDiscoveredSignal {
    static constexpr std::string_view Name = "IndicatorDiscoveredSignal";
    // Indicators found so far in this sweep.
    int32_t IndicatorDiscovered = 0;
};
struct PhotosphereCompletedSignal {
    static constexpr std::string_view Name = "PhotosphereCompletedSignal";
};
struct RestartPhotosphereSignal {
    static constexpr std::string_view Name = "RestartPhotosphereSignal";
};
struct SkipPhotosphereSignal {
    static constexpr std::string_view Name = "SkipPhotosphereSignal";
};
}  // namespace Photosphere

namespace VideoCapture {
struct VideoCaptureStartedSignal {
    static constexpr std::string_view Name = "VideoCaptureStartedSignal";
};
struct VideoCaptureFinishedSignal {
    static constexpr std::string_view Name = "VideoCaptureFinishedSignal";
    // Local file path of the finished MP4.
    std::string VideoCapturedPath;
};
}  // namespace VideoCapture

namespace CreationTools {
struct FontSelectionChangedSignal {
    static constexpr std::string_view Name = "FontSelectionChangedSignal";
    const engine::Font* FontAsset = nullptr;
};
struct FontColorSelectionChangedSignal {
    static constexpr std::string_view Name = "FontColorSelectionChangedSignal";
    // RGBA, each channel in 0..1.
    engine::Color NewColor;
};

// The object that was added, or whose content changed; null is accepted and means "something
// changed" (listeners that need an object ignore it).
class TrelkContentSystemContentUpdatedSignal {
public:
    static constexpr std::string_view Name = "TrelkContentSystemContentUpdatedSignal";
    explicit TrelkContentSystemContentUpdatedSignal(TrelkObject* content) : _content(content) {}
    [[nodiscard]] TrelkObject* Content() const { return _content; }

private:
    TrelkObject* _content;
};

struct SetActiveTrelkTextSignal {
    static constexpr std::string_view Name = "SetActiveTrelkTextSignal";
    // The text sticker to edit, or null for none.
    TrelkTextStickerObject* ActiveTextStickerObject = nullptr;
};
struct StickerSelectedFromMenuSignal {
    static constexpr std::string_view Name = "StickerSelectedFromMenuSignal";
    // "Atlas_<theme>_<category>_Stickers[<texture name>]".
    std::string StickerAddress;
};
struct TrelkObjectTrashedSignal {
    static constexpr std::string_view Name = "TrelkObjectTrashedSignal";
};
struct TrelkObjectDragStartedSignal {
    static constexpr std::string_view Name = "TrelkObjectDragStartedSignal";
};
struct TrelkObjectDraggingSignal {
    static constexpr std::string_view Name = "TrelkObjectDraggingSignal";
};
struct TrelkObjectDragStoppedSignal {
    static constexpr std::string_view Name = "TrelkObjectDragStoppedSignal";
};

class SetManipulationStateSignal {
public:
    static constexpr std::string_view Name = "SetManipulationStateSignal";
    explicit SetManipulationStateSignal(bool manipulationEnabled)
        : _manipulationEnabled(manipulationEnabled) {}
    [[nodiscard]] bool ManipulationEnabled() const { return _manipulationEnabled; }

private:
    bool _manipulationEnabled;
};

struct SelectedObjectChangedSignal {
    static constexpr std::string_view Name = "SelectedObjectChangedSignal";
    // The selected object, or null when nothing is selected.
    TrelkObject* SelectedObject = nullptr;
};
}  // namespace CreationTools

namespace Analytics {
struct LogEvent {
    static constexpr std::string_view Name = "LogEvent";
    std::string EventName;
    // Absent and empty are both allowed; the analytics manager treats them alike.
    std::optional<AnalyticsEventData> EventData;
};
}  // namespace Analytics

}  // namespace trelk::TrelkSignals
