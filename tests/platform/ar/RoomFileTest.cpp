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
    // The trace adds the room's name to a failure, which would otherwise not say which pass of the
    // loop it came from.
    for (const char* name : {"LivingRoom", "StreetCorner"}) {
        SCOPED_TRACE(name);
        const SimulatedRoom room = LoadRoomFile(testing::RoomPath(name));
        // The name inside the file has to equal the file's own name without its extension.
        EXPECT_EQ(room.name, name);
        // Lower bounds, so a sample room can gain surfaces, planes or viewpoints without breaking
        // this test.
        EXPECT_GE(room.surfaces.size(), 5u);
        EXPECT_GE(room.planes.size(), 3u);
        EXPECT_GE(room.viewpoints.size(), 2u);
        bool vertical = false;
        bool horizontal = false;
        for (const RoomPlane& plane : room.planes) {
            // Each flag stays set once a matching plane has been seen; a room needs at least one
            // plane of each kind.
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
    // A quad faces along its up axis. Turning it by -90 degrees about x takes (0, 1, 0) to (0, 0,
    // -1), so this wall faces back towards the viewpoint at z = 0.
    EXPECT_TRUE(ApproxEqual(room.surfaces[0].pose.Up(), {0, 0, -1}));
    // A quad gives two sizes, which become x and z; its thickness in y is 0.
    EXPECT_EQ(room.surfaces[0].size, engine::Vector3(2, 0, 2));
    ASSERT_TRUE(room.surfaces[0].pattern.has_value());
    EXPECT_EQ(room.surfaces[0].pattern->kind, SurfacePatternKind::Bricks);
    // A clockwise outline is turned round so that every outline winds the same way.
    EXPECT_EQ(room.planes[0].polygon.front(), engine::Vector2(-1, -1));
    // The file names only the stencil, and a capability it leaves out counts as not supported.
    EXPECT_TRUE(room.supports.humanSegmentationStencilImage);
    EXPECT_FALSE(room.supports.environmentDepthImage);
    ASSERT_EQ(room.tracking.size(), 2u);
    EXPECT_EQ(room.tracking[1].phase, TrackingPhase::Lost);
    // The file gives [0, 0, 0, 2]. The reader scales a rotation to unit length, which makes this
    // one the identity.
    EXPECT_EQ(room.viewpoints[0].pose.rotation, engine::Quaternion::Identity());
}

// One broken room: the test's label, the text to parse and the message it must produce.
struct BadRoom {
    const char* name;
    const char* json;
    const char* message;  // after "room bad.json: "
};

// The messages give the path to the faulty value, with indices from 0. In "not convex" the outline
// turns left at (2, 0) but right at (1, 0.2), which makes a dent; in "no area" the three corners
// lie on one line. "alignment against pose" gives no rotation, so the normal points straight up
// and cannot belong to a vertical plane. Tracking times must rise strictly, so a second entry at 0
// is refused just like an earlier one would be.
const BadRoom BadRooms[] = {
    {"not json", R"({"room": )", "not valid JSON: "},
    {"not an object", R"([1, 2])", "expected an object, got an array"},
    {"no name", R"({})", "room: missing"},
    {"unknown key", R"({"room": "R", "sufaces": []})", "sufaces: unknown key"},
    {"repeated key", R"({"room": "R", "room": "S"})", "room: repeated key"},
    {"too deep", R"({"room": "R", "featurePoints": [[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]})",
     "nests deeper than 16 levels"},
    {"wrong type", R"({"room": 5})", "room: expected a string, got an integer"},
    {"beyond float", R"({"room": "R", "featurePoints": [[1e39, 0, 0]]})",
     "featurePoints[0][0]: expected a number from -1000 to 1000, got 1e+39"},
    {"bad shape", R"({"room": "R", "surfaces": [{"name": "S", "shape": "cone", "size": [1, 1]}]})",
     "surfaces[0].shape: expected \"quad\" or \"box\", got \"cone\""},
    {"flat box", R"({"room": "R", "surfaces": [{"name": "S", "shape": "box", "size": [1, 0, 1]}]})",
     "surfaces[0].size: expected a size of at least a millimetre each way, got [1,0,1]"},
    {"both rotations",
     R"({"room": "R", "surfaces": [{"name": "S", "shape": "quad", "size": [1, 1],
         "euler": [0, 0, 0], "rotation": [0, 0, 0, 1]}]})",
     "surfaces[0]: give \"rotation\" or \"euler\", not both"},
    {"zero rotation", R"({"room": "R", "viewpoints": [{"name": "V", "rotation": [0, 0, 0, 0]}]})",
     "viewpoints[0].rotation: expected a rotation [x, y, z, w] that is not all zero, got "
     "[0,0,0,0]"},
    {"unknown pattern",
     R"({"room": "R", "surfaces": [{"name": "S", "shape": "quad", "size": [1, 1],
         "pattern": {"kind": "tartan"}}]})",
     "surfaces[0].pattern.kind: expected \"checker\", \"stripes\", \"planks\", \"bricks\" or "
     "\"noise\", got \"tartan\""},
    {"colour out of range",
     R"({"room": "R", "surfaces": [{"name": "S", "shape": "quad", "size": [1, 1],
         "color": [2, 0, 0]}]})",
     "surfaces[0].color[0]: expected a number from 0 to 1, got 2"},
    {"two points",
     R"({"room": "R", "planes": [{"name": "P", "alignment": "horizontalUp",
         "polygon": [[0, 0], [1, 0]]}]})",
     "planes[0].polygon: expected an array of 3 to 64 items, got 2 items"},
    {"not convex",
     R"({"room": "R", "planes": [{"name": "P", "alignment": "horizontalUp",
         "polygon": [[0, 0], [2, 0], [1, 0.2], [2, 2], [0, 2]]}]})",
     "planes[0].polygon: expected a convex outline with an area, got "
     "[[0,0],[2,0],[1,0.2],[2,2],[0,2]]"},
    {"no area",
     R"({"room": "R", "planes": [{"name": "P", "alignment": "horizontalUp",
         "polygon": [[0, 0], [1, 0], [2, 0]]}]})",
     "planes[0].polygon: expected a convex outline with an area, got [[0,0],[1,0],[2,0]]"},
    {"alignment against pose",
     R"({"room": "R", "planes": [{"name": "P", "alignment": "vertical",
         "polygon": [[0, 0], [1, 0], [1, 1]]}]})",
     "planes[0].alignment: expected an alignment that fits the pose's normal (0.000, 1.000, "
     "0.000), got \"vertical\""},
    {"tracking late start", R"({"room": "R", "tracking": [{"at": 1, "state": "tracking"}]})",
     "tracking[0].at: expected 0 for the first tracking state, got 1"},
    {"tracking out of order",
     R"({"room": "R", "tracking": [{"at": 0, "state": "tracking"}, {"at": 0, "state": "lost"}]})",
     "tracking[1].at: expected a time after the previous tracking state's, got 0"},
    {"unknown state", R"({"room": "R", "tracking": [{"at": 0, "state": "asleep"}]})",
     "tracking[0].state: expected \"initializing\", \"tracking\", \"limited\" or \"lost\", got "
     "\"asleep\""},
    {"same viewpoint twice", R"({"room": "R", "viewpoints": [{"name": "V"}, {"name": "V"}]})",
     "viewpoints[1].name: expected a name no other viewpoint has, got \"V\""},
};

// Runs the test below once per table row, so a failing row does not hide the others.
class BadRoomTest : public ::testing::TestWithParam<BadRoom> {};

TEST_P(BadRoomTest, IsRefusedNamingTheProblem) {
    // Caught by hand and not with EXPECT_THROW, because the text of the error matters as well as
    // its type. If nothing is thrown, FAIL ends the test.
    try {
        (void)ParseRoom(GetParam().json, "bad.json");
        FAIL() << "accepted";
    } catch (const RoomFileError& error) {
        // The whole message, or its start where the parser's own words follow.
        const std::string expected = std::string("room bad.json: ") + GetParam().message;
        // Cuts the error to the expected length before comparing. The "not json" row needs this,
        // as its message ends where the JSON parser's own wording begins.
        EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "not json" becomes
// "not_json". The names must also differ after the replacement, so give a new row a label of its
// own.
INSTANTIATE_TEST_SUITE_P(Rooms, BadRoomTest, ::testing::ValuesIn(BadRooms), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

TEST(RoomFile, MissingFileIsARoomError) {
    // A file that cannot be opened raises the same type as one with bad contents, so a caller
    // needs one handler for both.
    EXPECT_THROW((void)LoadRoomFile("no/such/room.json"), RoomFileError);
}

TEST(CameraPath, MovesLinearlyAndTurnsBetweenKeys) {
    const CameraPath path = ParseCameraPath(R"({"keys": [
        {"at": 0, "position": [0, 1, 0], "euler": [0, 0, 0]},
        {"at": 2, "position": [2, 1, 0], "euler": [0, 90, 0]}]})",
                                            "path.json");
    // The duration is the time of the last key.
    EXPECT_FLOAT_EQ(path.Duration(), 2.0f);
    // One second is halfway between the keys at 0 and 2, so x is 1 and the turn is 45 of the 90
    // degrees.
    EXPECT_TRUE(ApproxEqual(path.Sample(1.0).position, {1, 1, 0}));
    EXPECT_TRUE(SameRotation(path.Sample(1.0).rotation, engine::Quaternion::Euler(0, 45, 0)));
    // Held before the first and after the last key.
    EXPECT_TRUE(ApproxEqual(path.Sample(-1.0).position, {0, 1, 0}));
    // Carrying the motion on past the end would put x at 9; the last key's 2 is kept instead.
    EXPECT_TRUE(ApproxEqual(path.Sample(9.0).position, {2, 1, 0}));
}

TEST(CameraPath, LookAtFacesTheTargetWithWorldUp) {
    const CameraPath path = ParseCameraPath(
        R"({"keys": [{"at": 0, "position": [0, 2, 0], "lookAt": [0, 0, 2]}]})", "path.json");
    const Pose pose = path.Sample(0.0);
    // From (0, 2, 0) to (0, 0, 2) the direction is (0, -2, 2), so the camera looks down at 45
    // degrees.
    EXPECT_TRUE(ApproxEqual(pose.Forward(), engine::Vector3(0, -1, 1).Normalized()));
    // A level right axis means that the camera does not roll.
    EXPECT_NEAR(pose.Right().y, 0.0f, 1e-5f);
}

TEST(CameraPath, BrokenPathsAreRefusedNamingTheKey) {
    // Pairs of a broken path and the message it must give. Two keys at the same time are refused
    // because times must rise strictly. A target equal to the position gives no direction to look
    // in, and "lookAt" beside "euler" would set the rotation twice.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"keys": []})", "keys: expected an array of 1 to 100000 items, got 0 items"},
        {R"({"keys": [{"at": 0}]})", "keys[0].position: missing"},
        {R"({"keys": [{"at": 1, "position": [0, 0, 0]}, {"at": 1, "position": [0, 0, 0]}]})",
         "keys[1].at: expected a time after the previous key's, got 1"},
        {R"({"keys": [{"at": 0, "position": [0, 0, 0], "lookAt": [0, 0, 0]}]})",
         "keys[0].lookAt: expected a point other than the position, got [0,0,0]"},
        {R"({"keys": [{"at": 0, "position": [0, 0, 0], "lookAt": [0, 0, 1], "euler": [0, 0, 0]}]})",
         "keys[0]: give one of \"lookAt\", \"euler\" and \"rotation\""},
        {R"({"keys": [{"at": 0, "position": [0, 0, 0], "speed": 1}]})",
         "keys[0].speed: unknown key"},
        {R"({"keys": [{"at": 0, "at": 1, "position": [0, 0, 0]}]})", "keys[0].at: repeated key"},
    };
    for (const auto& [json, message] : bad) {
        SCOPED_TRACE(json);
        try {
            (void)ParseCameraPath(json, "path.json");
            // ADD_FAILURE records the problem and lets the loop go on, where FAIL would leave the
            // remaining paths untested.
            ADD_FAILURE() << "accepted";
        } catch (const CameraPathError& error) {
            // Compares the whole message, not just its start as the room test does.
            EXPECT_EQ(error.what(), std::string("camera path path.json: ") + message);
        }
    }
}

}  // namespace
}  // namespace platform
