/*
 * Draws lines and particles with the pipeline and checks single screen pixels at places worked out
 * from world positions, at 10 pixels per unit around (50, 50). The tests build a scene, step
 * frames and probe points inside and beside the shapes, then change a property and step again to
 * see its effect. Timing relies on the runtime's fixed frame step. The last test needs no camera
 * or frame, as it looks only at the particle list.
 */
#include "GpuTestSupport.h"

#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

using testing::GpuTest;
using testing::SameColor;
using testing::ScreenPixel;

constexpr Rgba8 Black{0, 0, 0, 255};

class LinesAndParticles : public GpuTest {
protected:
    // The default width of 0.6 units is 6 pixels, enough for a probe on the centre line to stay
    // clear of the edges.
    Handle<LineRenderer> MakeLine(std::vector<Vector3> points, float width = 0.6f) {
        auto object = GameObject::Create("Line");
        auto line = object->AddComponent<LineRenderer>();
        line->SetPositions(std::move(points));
        line->SetWidth(width);
        return line;
    }
};

// The line spans pixels 10 to 90 in row 30. The centre of pixel 12 is 2.5 / 80 = 3% along, which
// gives about 247 red and 8 blue, so the limits of 220 and 35 leave room.
TEST_F(LinesAndParticles, LineColoursRunFromStartToEnd) {
    MakeOrthographicCamera();
    auto line = MakeLine({{-4, -2, 0}, {4, -2, 0}});
    line->SetStartColor(Color(1, 0, 0, 1));
    line->SetEndColor(Color(0, 0, 1, 1));
    Step();
    Rgba8 start = ScreenPixel(12, 30);
    Rgba8 end = ScreenPixel(88, 30);
    EXPECT_GT(start.r, 220);
    EXPECT_LT(start.b, 35);
    EXPECT_GT(end.b, 220);
    EXPECT_LT(end.r, 35);
    EXPECT_TRUE(SameColor(ScreenPixel(50, 30), {128, 0, 127, 255}, 3)) << "half way";
    EXPECT_TRUE(SameColor(ScreenPixel(50, 40), Black)) << "beside the line";
}

TEST_F(LinesAndParticles, LoopClosesTheLineAndLocalSpaceFollowsTheObject) {
    MakeOrthographicCamera();
    // Three sides of a rectangle, with the left one missing. That side would run through x = 30
    // from y = 60 to 80, so (30, 70) tells an open line from a closed one.
    auto line = MakeLine({{-2, 1, 0}, {2, 1, 0}, {2, 3, 0}, {-2, 3, 0}});
    Step();
    EXPECT_TRUE(SameColor(ScreenPixel(70, 70), {255, 255, 255, 255})) << "right edge";
    EXPECT_TRUE(SameColor(ScreenPixel(30, 70), Black)) << "open: no closing edge";

    line->SetLoop(true);
    Step();
    EXPECT_TRUE(SameColor(ScreenPixel(30, 70), {255, 255, 255, 255})) << "closing edge";

    // The same points now count from the object. At y = -4 the rectangle's centre goes from y = 2
    // to -2, and the middle of its left edge from pixel row 70 to 30.
    line->SetUseWorldSpace(false);
    line->GetTransform().SetPosition({0, -4, 0});
    Step();
    EXPECT_TRUE(SameColor(ScreenPixel(30, 70), Black)) << "moved with its object";
    EXPECT_TRUE(SameColor(ScreenPixel(30, 30), {255, 255, 255, 255})) << "moved with its object";
    EXPECT_TRUE(ApproxEqual(line->GetBounds().center, {0, -2, 0})) << line->GetBounds();
}

TEST_F(LinesAndParticles, TextureOffsetScrollsTheLineTexture) {
    MakeOrthographicCamera();
    auto texture = std::make_shared<Texture2D>(2, 1);
    texture->SetPixel(0, 0, {0, 0, 0, 255});
    texture->SetPixel(1, 0, {255, 255, 255, 255});
    texture->SetFilterMode(FilterMode::Point);
    texture->Apply();
    auto line = MakeLine({{-4, 0, 0}, {4, 0, 0}}, 1.0f);
    line->GetMaterial()->SetMainTexture(texture);
    Step();
    EXPECT_TRUE(SameColor(ScreenPixel(30, 50), Black)) << "first half of the texture";
    EXPECT_TRUE(SameColor(ScreenPixel(70, 50), {255, 255, 255, 255})) << "second half";

    // Pixel 30 is a quarter along, so it now samples at 0.75, the white texel. Pixel 70 goes from
    // 0.75 to 1.25, which has to wrap round to 0.25 to come out black.
    line->GetMaterial()->SetMainTextureOffset({0.5f, 0});
    Step();
    EXPECT_TRUE(SameColor(ScreenPixel(30, 50), {255, 255, 255, 255})) << "scrolled by half";
    EXPECT_TRUE(SameColor(ScreenPixel(70, 50), Black)) << "scrolled by half";
}

TEST_F(LinesAndParticles, ParticlesAreDrawnWhereTheyAreAndDieWithTheirLifetime) {
    MakeOrthographicCamera();
    auto object = GameObject::Create("Particles");
    auto particles = object->AddComponent<ParticleSystem>();
    particles->Main().startSize = 1.0f;
    // Serves as the default for the red particle, which sets no lifetime; the green one brings its
    // own. Both take their size from Main.
    particles->Main().startLifetime = 0.5f;
    EmitParams red;
    red.position = Vector3(-2, 0, 0);
    red.startColor = Color(1, 0, 0, 1);
    particles->Emit(red, 1);
    EmitParams moving;
    moving.position = Vector3(2, 0, 0);
    moving.velocity = Vector3(0, 6, 0);  // one unit in 10 frames
    moving.startColor = Color(0, 1, 0, 1);
    moving.startLifetime = 10.0f;
    particles->Emit(moving, 1);
    EXPECT_EQ(particles->ParticleCount(), 2);

    Step();  // moved 0.1 units
    EXPECT_TRUE(SameColor(ScreenPixel(30, 50), {255, 0, 0, 255})) << "centre of the red point";
    EXPECT_TRUE(SameColor(ScreenPixel(70, 51), {0, 255, 0, 255})) << "centre of the green point";
    EXPECT_TRUE(SameColor(ScreenPixel(50, 50), Black));

    // With the first Step this makes 31 frames of 0.1 units, so the green centre is at row 50 + 31
    // = 81.
    Step(30);  // half a second: the red one is gone, the green one has moved 3.1 units up
    EXPECT_EQ(particles->ParticleCount(), 1);
    EXPECT_TRUE(SameColor(ScreenPixel(30, 50), Black));
    EXPECT_TRUE(SameColor(ScreenPixel(70, 81), {0, 255, 0, 255}));
    EXPECT_TRUE(SameColor(ScreenPixel(70, 51), Black));

    // Ten more moving frames would put the centre at row 91 and the lower edge at 86, leaving row
    // 81 black.
    particles->Stop();
    Step(10);
    EXPECT_TRUE(SameColor(ScreenPixel(70, 81), {0, 255, 0, 255})) << "stopped: not moving";
}

TEST_F(LinesAndParticles, SetParticlesReplacesAllUpToTheMaximum) {
    auto object = GameObject::Create("PointCloud");
    auto particles = object->AddComponent<ParticleSystem>();
    particles->Main().maxParticles = 3;
    particles->Emit(10);
    EXPECT_EQ(particles->ParticleCount(), 3);
    std::vector<Particle> points(5);
    for (size_t i = 0; i < points.size(); ++i) {
        points[i].position = {static_cast<float>(i), 0, 0};
    }
    particles->SetParticles(points);
    // ASSERT stops the test here on a wrong count, before index 2 is read. Of the five particles
    // the first three are kept, so the last has x = 2.
    ASSERT_EQ(particles->ParticleCount(), 3);
    EXPECT_EQ(particles->GetParticles()[2].position, Vector3(2, 0, 0));
}

}  // namespace
}  // namespace engine
