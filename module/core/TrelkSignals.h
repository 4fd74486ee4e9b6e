#pragma once
// The vocabulary of the module's event bus: one type per signal, grouped as the signals installer
// declares them. Record signals are plain values copied by value. The two object signals
// (`TrelkContentSystemContentUpdatedSignal`, `SetManipulationStateSignal`) take their one value at
// construction and expose it read-only. Pointers in payloads refer to objects owned elsewhere; they
// are valid only while the fire call runs, and a handler that keeps one must take a weak handle.

#include "engine/base/math.h"
#include "module/core/AnalyticsEventData.h"
#include "module/core/Fwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace trelk::TrelkSignals {

namespace Core {
struct ApplicationInitCompleteSignal {};
struct AppInitViewHiddenSignal {};
struct ExitArModuleSignal {};
struct StartResolvingSignal {};
struct StartPublishFlowSignal {};
}  // namespace Core

namespace Networking {
// Carries the signed-in host user's auth token: never log a value of this type.
struct FirebaseAccessTokenRefreshedSignal {
    std::string AccessToken;
};
}  // namespace Networking

namespace Anchors {
struct SessionAnchorGeneratedSignal {
    // The local AR anchor the user placed; null never occurs at the fire site.
    platform::ArAnchor* SessionAnchor = nullptr;
};
}  // namespace Anchors

namespace CloudAnchors {
struct CloudAnchorHostSuccessSignal {
    engine::Transform* CloudAnchorTransform = nullptr;
    std::string CloudAnchorId;
};
struct CloudAnchorHostFailureSignal {
    std::string Error;
};
struct CloudAnchorResolveSuccessSignal {
    engine::Transform* CloudAnchorTransform = nullptr;
};
struct CloudAnchorResolveFailureSignal {
    std::string CloudAnchorId;
    std::string Error;
};
struct SkipCloudAnchorHostingSignal {};
}  // namespace CloudAnchors

namespace Trelks {
struct DiscoverTrelkSignal {
    std::string TrelkId;
};
struct TrelkDiscoveredSignal {};
struct TrelkPublishedSignal {
    std::string TrelkId;
};
struct TrelkPublishFailedSignal {
    std::string Error;
};
}  // namespace Trelks

namespace Screenshot {
struct RequestScreenshotCaptureSignal {};
struct ScreenshotCaptureCompleteSignal {};
}  // namespace Screenshot

namespace Photosphere {
struct PhotosphereStartedSignal {};
struct IndicatorDiscoveredSignal {
    // Indicators found so far in this sweep.
    int32_t IndicatorDiscovered = 0;
};
struct PhotosphereCompletedSignal {};
struct RestartPhotosphereSignal {};
struct SkipPhotosphereSignal {};
}  // namespace Photosphere

namespace VideoCapture {
struct VideoCaptureStartedSignal {};
struct VideoCaptureFinishedSignal {
    // Local file path of the finished MP4.
    std::string VideoCapturedPath;
};
}  // namespace VideoCapture

namespace CreationTools {
struct FontSelectionChangedSignal {
    const engine::Font* FontAsset = nullptr;
};
struct FontColorSelectionChangedSignal {
    // RGBA, each channel in 0..1.
    engine::Color NewColor;
};

// The object that was added, or whose content changed; null is accepted and means "something
// changed" (listeners that need an object ignore it).
class TrelkContentSystemContentUpdatedSignal {
public:
    explicit TrelkContentSystemContentUpdatedSignal(TrelkObject* content) : _content(content) {}
    [[nodiscard]] TrelkObject* Content() const { return _content; }

private:
    TrelkObject* _content;
};

struct SetActiveTrelkTextSignal {
    // The text sticker to edit, or null for none.
    TrelkTextStickerObject* ActiveTextStickerObject = nullptr;
};
struct StickerSelectedFromMenuSignal {
    // "Atlas_<theme>_<category>_Stickers[<texture name>]".
    std::string StickerAddress;
};
struct TrelkObjectTrashedSignal {};
struct TrelkObjectDragStartedSignal {};
struct TrelkObjectDraggingSignal {};
struct TrelkObjectDragStoppedSignal {};

class SetManipulationStateSignal {
public:
    explicit SetManipulationStateSignal(bool manipulationEnabled)
        : _manipulationEnabled(manipulationEnabled) {}
    [[nodiscard]] bool ManipulationEnabled() const { return _manipulationEnabled; }

private:
    bool _manipulationEnabled;
};

struct SelectedObjectChangedSignal {
    // The selected object, or null when nothing is selected.
    TrelkObject* SelectedObject = nullptr;
};
}  // namespace CreationTools

namespace Analytics {
struct LogEvent {
    std::string EventName;
    // Absent and empty are both allowed; the analytics manager treats them alike.
    std::optional<AnalyticsEventData> EventData;
};
}  // namespace Analytics

}  // namespace trelk::TrelkSignals
