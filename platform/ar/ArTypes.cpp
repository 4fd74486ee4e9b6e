/*
 * Text forms of the AR value types, for logs and other output.
 */
#include "platform/ar/ArTypes.h"

#include <fmt/format.h>

#include <ostream>

namespace platform {

// Each half is padded with zeros to full width, so all ids have the same length and sort as text
// in the order of their values. The halves 1 and 255 give 0000000000000001-00000000000000FF.
std::string TrackableId::ToString() const {
    return fmt::format("{:016X}-{:016X}", subId1, subId2);
}

std::ostream& operator<<(std::ostream& os, const TrackableId& id) {
    return os << id.ToString();
}

std::ostream& operator<<(std::ostream& os, const Pose& pose) {
    return os << "(" << pose.position << ", " << pose.rotation << ")";
}

std::string_view ToString(TrackingState state) {
    switch (state) {
        case TrackingState::None:
            return "None";
        case TrackingState::Limited:
            return "Limited";
        case TrackingState::Tracking:
            return "Tracking";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it reads
    // as None.
    return "None";
}

// Returns a view of a string literal, which stays valid for the whole run, so callers may keep it.
std::string_view ToString(ArSessionState state) {
    switch (state) {
        case ArSessionState::None:
            return "None";
        case ArSessionState::Initializing:
            return "Initializing";
        case ArSessionState::Tracking:
            return "Tracking";
        case ArSessionState::Limited:
            return "Limited";
    }
    return "None";
}

std::string_view ToString(PlaneAlignment alignment) {
    switch (alignment) {
        case PlaneAlignment::None:
            return "None";
        case PlaneAlignment::HorizontalUp:
            return "HorizontalUp";
        case PlaneAlignment::HorizontalDown:
            return "HorizontalDown";
        case PlaneAlignment::Vertical:
            return "Vertical";
    }
    return "None";
}

}  // namespace platform
