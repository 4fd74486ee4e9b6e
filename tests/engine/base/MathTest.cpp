#include "engine/base/math.h"

#include <gtest/gtest.h>

namespace engine {
namespace {
TEST(MathSmoke, Builds) { EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right()); }
}  // namespace
}  // namespace engine
