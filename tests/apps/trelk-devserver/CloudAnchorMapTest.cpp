// The cloud anchor service's judgement of a map: which viewpoints count, how their spread is
// measured (across the ±180 degree seam too), and what hosting and resolving need.

#include "apps/trelk-devserver/CloudAnchorMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelk::devserver {
namespace {

using engine::Quaternion;
using engine::Vector3;

// A camera at `position` turned `yaw` degrees (clockwise seen from above) and `pitch` degrees
// down from looking along +Z.
RoomPose Camera(Vector3 position, float yaw, float pitch = 0.0f) {
    return {position, Quaternion::Euler(pitch, yaw, 0.0f)};
}

// `count` viewpoints from one spot, headings spread evenly over [from, to] degrees.
std::vector<RoomPose> Turn(Vector3 position, float from, float to, int count = 30) {
    std::vector<RoomPose> viewpoints;
    for (int i = 0; i < count; ++i) {
        viewpoints.push_back(
            Camera(position, from + (to - from) * static_cast<float>(i) / (count - 1)));
    }
    return viewpoints;
}

const Vector3 Anchor{0.0f, 0.0f, 2.0f};
const Vector3 Eye{0.0f, 1.4f, 0.0f};

TEST(CloudAnchorMapTest, HostingNeedsTheSurroundingsSeenFromAWideEnoughSpread) {
    const MapRules rules;
    struct Case {
        std::string name;
        std::vector<RoomPose> viewpoints;
        bool good;
    };
    std::vector<RoomPose> behind = Turn(Eye, 140.0f, 220.0f);
    std::vector<RoomPose> far = Turn({0.0f, 1.4f, -6.0f}, -40.0f, 40.0f);
    const std::vector<Case> cases = {
        {"held still", Turn(Eye, 0.0f, 0.0f), false},
        {"the photosphere sweep, 37 degrees each way", Turn(Eye, -37.0f, 37.0f), true},
        {"a narrow sweep", Turn(Eye, -15.0f, 15.0f), false},
        {"turned away from the anchor", behind, false},
        {"too far away", far, false},
        {"a wide sweep but too few viewpoints", Turn(Eye, -40.0f, 40.0f, 6), false},
        {"walking round the anchor while looking at it",
         {Camera({-1.5f, 1.4f, 0.5f}, 45.0f, 30.0f), Camera({-1.0f, 1.4f, 0.2f}, 35.0f, 30.0f),
          Camera({-0.5f, 1.4f, 0.0f}, 15.0f, 30.0f), Camera({0.0f, 1.4f, 0.0f}, 0.0f, 30.0f),
          Camera({0.5f, 1.4f, 0.0f}, -15.0f, 30.0f), Camera({1.0f, 1.4f, 0.2f}, -35.0f, 30.0f),
          Camera({1.5f, 1.4f, 0.5f}, -45.0f, 30.0f), Camera({1.6f, 1.4f, 0.7f}, -50.0f, 30.0f),
          Camera({-1.6f, 1.4f, 0.7f}, 50.0f, 30.0f), Camera({0.2f, 1.4f, 0.0f}, -5.0f, 30.0f)},
         true},
        {"nothing at all", {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsGoodEnoughForHosting(c.viewpoints, Anchor, rules), c.good) << c.name;
    }
}

TEST(CloudAnchorMapTest, TheSpreadIsTheSmallestArcHoldingTheHeadings) {
    MapRules rules;
    rules.SurroundingsConeDegrees = 180.0f;  // every heading counts here
    EXPECT_NEAR(HeadingSpreadDegrees(Turn(Eye, -37.0f, 37.0f), Anchor, rules), 74.0f, 0.01f);
    // Across the seam at 180 degrees: 170 to 190 is 20 degrees, not 340.
    EXPECT_NEAR(HeadingSpreadDegrees({Camera(Eye, 170.0f), Camera(Eye, -170.0f)}, Anchor, rules),
                20.0f, 0.01f);
    // A line of sight straight down has no heading.
    EXPECT_NEAR(
        HeadingSpreadDegrees({Camera(Eye, 0.0f, 89.0f), Camera(Eye, 80.0f, 89.5f)}, Anchor, rules),
        0.0f, 0.01f);
}

TEST(CloudAnchorMapTest, ResolvingNeedsAViewpointLookingAtTheAnchor) {
    const MapRules rules;
    // The anchor lies 45 degrees down from the eye: looking level it is off to the bottom.
    const Vector3 floorAnchor{0.0f, 0.0f, 1.4f};
    EXPECT_FALSE(LooksAtAnchor({Camera(Eye, 0.0f)}, floorAnchor, rules));
    EXPECT_TRUE(LooksAtAnchor({Camera(Eye, 0.0f), Camera(Eye, 10.0f, 40.0f)}, floorAnchor, rules));
    EXPECT_FALSE(LooksAtAnchor({Camera(Eye, 180.0f, 45.0f)}, floorAnchor, rules));
    EXPECT_FALSE(LooksAtAnchor({Camera({0.0f, 1.4f, -8.0f}, 0.0f, 10.0f)}, floorAnchor, rules))
        << "too far away";
    EXPECT_FALSE(LooksAtAnchor({}, floorAnchor, rules));
}

}  // namespace
}  // namespace trelk::devserver
