// The room reader: the sample rooms load, and broken rooms are refused with a message that
// says where and what.

#include "platform/ar/simulated/CameraPath.h"
#include "platform/ar/simulated/SimulatedRoom.h"
#include "tests/platform/ar/ArTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace platform {
namespace {

using ::testing::HasSubstr;

TEST(RoomFile, SampleRoomsLoadWithTheirPlanesAndViewpoints) {
    for (const char* name : {"LivingRoom", "StreetCorner"}) {
        SCOPED_TRACE(name);
        const SimulatedRoom room = LoadRoomFile(testing::RoomPath(name));
        EXPECT_EQ(room.name, name);
        EXPECT_GE(room.surfaces.size(), 5u);
        EXPECT_GE(room.planes.size(), 3u);
        EXPECT_GE(room.viewpoints.size(), 2u);
        bool vertical = false;
        bool horizontal = false;
        for (const RoomPlane& plane : room.planes) {
            vertical = vertical || plane.alignment == PlaneAlignment::Vertical;
            horizontal = horizontal || plane.alignment == PlaneAlignment::HorizontalUp;
        }
        EXPECT_TRUE(vertical && horizontal);
    }
}

TEST(RoomFile, ReadsPosesShapesAndTimeline) {
    const SimulatedRoom room = ParseRoom(R"({
        "room": "Tiny",
        "surfaces": [{"name": "Wall", "shape": "quad", "position": [0, 1, 2], "euler": [-90, 0, 0],
                      "size": [2, 2], "pattern": {"kind": "bricks", "tile": 0.25}}],
        "planes": [{"name": "Wall", "alignment": "vertical", "position": [0, 1, 2],
                    "euler": [-90, 0, 0], "polygon": [[-1, 1], [1, 1], [1, -1], [-1, -1]]}],
        "supports": {"humanSegmentationStencil": true},
        "tracking": [{"at": 0, "state": "initializing"}, {"at": 2, "state": "lost"}],
        "viewpoints": [{"name": "Here", "position": [0, 1, 0], "rotation": [0, 0, 0, 2]}]
    })",
                                         "tiny.json");
    ASSERT_EQ(room.surfaces.size(), 1u);
    EXPECT_TRUE(ApproxEqual(room.surfaces[0].pose.Up(), {0, 0, -1}));
    EXPECT_EQ(room.surfaces[0].size, engine::Vector3(2, 0, 2));
    ASSERT_TRUE(room.surfaces[0].pattern.has_value());
    EXPECT_EQ(room.surfaces[0].pattern->kind, SurfacePatternKind::Bricks);
    // A clockwise outline is turned round so that every outline winds the same way.
    EXPECT_EQ(room.planes[0].polygon.front(), engine::Vector2(-1, -1));
    EXPECT_TRUE(room.supports.humanSegmentationStencilImage);
    EXPECT_FALSE(room.supports.environmentDepthImage);
    ASSERT_EQ(room.tracking.size(), 2u);
    EXPECT_EQ(room.tracking[1].phase, TrackingPhase::Lost);
    EXPECT_EQ(room.viewpoints[0].pose.rotation, engine::Quaternion::Identity());
}

struct BadRoom {
    const char* name;
    const char* json;
    const char* message;
};

const BadRoom BadRooms[] = {
    {"not json", R"({"room": )", "not JSON"},
    {"not an object", R"([1, 2])", "must be an object"},
    {"no name", R"({})", "\"room\" is missing"},
    {"unknown key", R"({"room": "R", "sufaces": []})", "unknown key \"sufaces\""},
    {"repeated key", R"({"room": "R", "room": "S"})", "appears twice"},
    {"too deep", R"({"room": "R", "featurePoints": [[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]})",
     "nested deeper"},
    {"wrong type", R"({"room": 5})", "\"room\" must be a string"},
    {"beyond float", R"({"room": "R", "featurePoints": [[1e39, 0, 0]]})", "featurePoints[0]"},
    {"bad shape",
     R"({"room": "R", "surfaces": [{"name": "S", "shape": "cone", "size": [1, 1]}]})",
     "surfaces[0] (\"S\"): \"shape\" \"cone\""},
    {"flat box",
     R"({"room": "R", "surfaces": [{"name": "S", "shape": "box", "size": [1, 0, 1]}]})",
     "at least a millimetre"},
    {"both rotations",
     R"({"room": "R", "surfaces": [{"name": "S", "shape": "quad", "size": [1, 1],
         "euler": [0, 0, 0], "rotation": [0, 0, 0, 1]}]})",
     "not both"},
    {"zero rotation",
     R"({"room": "R", "viewpoints": [{"name": "V", "rotation": [0, 0, 0, 0]}]})",
     "must not be all zero"},
    {"unknown pattern",
     R"({"room": "R", "surfaces": [{"name": "S", "shape": "quad", "size": [1, 1],
         "pattern": {"kind": "tartan"}}]})",
     "\"kind\" \"tartan\" is not one of"},
    {"colour out of range",
     R"({"room": "R", "surfaces": [{"name": "S", "shape": "quad", "size": [1, 1],
         "color": [2, 0, 0]}]})",
     "\"color\" must be a number from 0 to 1"},
    {"two points",
     R"({"room": "R", "planes": [{"name": "P", "alignment": "horizontalUp",
         "polygon": [[0, 0], [1, 0]]}]})",
     "at least 3 points"},
    {"not convex",
     R"({"room": "R", "planes": [{"name": "P", "alignment": "horizontalUp",
         "polygon": [[0, 0], [2, 0], [1, 0.2], [2, 2], [0, 2]]}]})",
     "convex"},
    {"no area",
     R"({"room": "R", "planes": [{"name": "P", "alignment": "horizontalUp",
         "polygon": [[0, 0], [1, 0], [2, 0]]}]})",
     "convex"},
    {"alignment against pose",
     R"({"room": "R", "planes": [{"name": "P", "alignment": "vertical",
         "polygon": [[0, 0], [1, 0], [1, 1]]}]})",
     "does not fit the alignment"},
    {"tracking late start", R"({"room": "R", "tracking": [{"at": 1, "state": "tracking"}]})",
     "first tracking state must be at 0"},
    {"tracking out of order",
     R"({"room": "R", "tracking": [{"at": 0, "state": "tracking"}, {"at": 0, "state": "lost"}]})",
     "increasing time"},
    {"unknown state", R"({"room": "R", "tracking": [{"at": 0, "state": "asleep"}]})",
     "\"state\" \"asleep\""},
    {"same viewpoint twice",
     R"({"room": "R", "viewpoints": [{"name": "V"}, {"name": "V"}]})",
     "another viewpoint has this name"},
};

class BadRoomTest : public ::testing::TestWithParam<BadRoom> {};

TEST_P(BadRoomTest, IsRefusedNamingTheProblem) {
    try {
        (void)ParseRoom(GetParam().json, "bad.json");
        FAIL() << "accepted";
    } catch (const RoomFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr("room bad.json: "));
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, BadRoomTest, ::testing::ValuesIn(BadRooms),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(RoomFile, MissingFileIsARoomError) {
    EXPECT_THROW((void)LoadRoomFile("no/such/room.json"), RoomFileError);
}

TEST(CameraPath, MovesLinearlyAndTurnsBetweenKeys) {
    const CameraPath path = ParseCameraPath(R"({"keys": [
        {"at": 0, "position": [0, 1, 0], "euler": [0, 0, 0]},
        {"at": 2, "position": [2, 1, 0], "euler": [0, 90, 0]}]})",
                                            "path.json");
    EXPECT_FLOAT_EQ(path.Duration(), 2.0f);
    EXPECT_TRUE(ApproxEqual(path.Sample(1.0).position, {1, 1, 0}));
    EXPECT_TRUE(SameRotation(path.Sample(1.0).rotation, engine::Quaternion::Euler(0, 45, 0)));
    // Held before the first and after the last key.
    EXPECT_TRUE(ApproxEqual(path.Sample(-1.0).position, {0, 1, 0}));
    EXPECT_TRUE(ApproxEqual(path.Sample(9.0).position, {2, 1, 0}));
}

TEST(CameraPath, LookAtFacesTheTargetWithWorldUp) {
    const CameraPath path = ParseCameraPath(
        R"({"keys": [{"at": 0, "position": [0, 2, 0], "lookAt": [0, 0, 2]}]})", "path.json");
    const Pose pose = path.Sample(0.0);
    EXPECT_TRUE(ApproxEqual(pose.Forward(), engine::Vector3(0, -1, 1).Normalized()));
    EXPECT_NEAR(pose.Right().y, 0.0f, 1e-5f);
}

TEST(CameraPath, BrokenPathsAreRefused) {
    const char* bad[] = {
        R"({"keys": []})",
        R"({"keys": [{"at": 0}]})",
        R"({"keys": [{"at": 1, "position": [0, 0, 0]}, {"at": 1, "position": [0, 0, 0]}]})",
        R"({"keys": [{"at": 0, "position": [0, 0, 0], "lookAt": [0, 0, 0]}]})",
        R"({"keys": [{"at": 0, "position": [0, 0, 0], "lookAt": [0, 0, 1], "euler": [0, 0, 0]}]})",
        R"({"keys": [{"at": 0, "position": [0, 0, 0], "speed": 1}]})",
    };
    for (const char* json : bad) {
        SCOPED_TRACE(json);
        EXPECT_THROW((void)ParseCameraPath(json, "path.json"), CameraPathError);
    }
}

}  // namespace
}  // namespace platform
