#include "heightmap/cutter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "heightmap/compensation.h"

namespace tessary {
namespace {

// The ball's lift from its squared distance: the distance rounded to single
// first, then r - sqrt(r^2 - d^2) in double, rounded to single; reached only
// closer than the radius.
TEST(CutterTest, BallLiftFromTheSquaredDistance) {
  const float r = 0.0625f;
  const Cutter ball = Cutter::Ball(r);
  EXPECT_EQ(ball.Reach(), r);
  EXPECT_EQ(ball.Lift(0), 0);
  EXPECT_EQ(ball.Lift(r * static_cast<double>(r)), kOutOfReach);  // exactly the radius away
  EXPECT_EQ(ball.Lift(1), kOutOfReach);
  EXPECT_EQ(Cutter::Ball(0).Lift(0), kOutOfReach);

  // A squared distance whose root rounds up to the radius in single does
  // not reach, though the exact root is a little less.
  const double just_inside = std::nextafter(static_cast<double>(r) * r, 0.0);
  EXPECT_LT(std::sqrt(just_inside), static_cast<double>(r));
  EXPECT_EQ(ball.Lift(just_inside), kOutOfReach);

  for (double squared : {1e-12, 0.0004, 0.0016, 0.002, 0.0039}) {
    const double d = static_cast<float>(std::sqrt(squared));
    EXPECT_EQ(ball.Lift(squared), static_cast<float>(0.0625 - std::sqrt(0.0625 * 0.0625 - d * d))) << squared;
  }
  const float below = std::nextafter(r, 0.0f);  // the farthest point in reach: lift close to r
  EXPECT_NEAR(ball.Lift(below * static_cast<double>(below)), r, 1e-3);
}

TEST(CutterTest, ContactHeightIsTheHeightLessTheLiftOrVoid) {
  const Cutter ball = Cutter::Ball(0.5f);
  const Vertex v{10.3f, -4.4f, 2.0f};
  const float lift = ball.Lift(SquaredDistance(v, 10.1f, -4.2f));
  ASSERT_LT(lift, kOutOfReach);
  EXPECT_GT(lift, 0);
  EXPECT_EQ(ContactHeight(v, ball, 10.1f, -4.2f), static_cast<float>(2.0 - static_cast<double>(lift)));
  EXPECT_EQ(ContactHeight(v, ball, v.x, v.y), 2.0f);
  EXPECT_EQ(ContactHeight(v, ball, 10, -3.5f), kVoidHeight);
  // The window of a cutter is that of its reach.
  EXPECT_EQ(WindowHalfWidth(ball, 0.2f, 0.125f, 100), WindowHalfWidth(0.5f, 0.2f, 0.125f, 100));
}

}  // namespace
}  // namespace tessary
