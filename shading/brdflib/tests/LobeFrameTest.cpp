#include "shading/brdflib/LobeFrame.h"

#include <gtest/gtest.h>

using namespace TUtils;

// The frame is orthonormal for any axis, including the fixed vector's own
// direction, where the second fixed vector takes over.
TEST(LobeFrame, OrthonormalForEveryAxis) {
  const Vector axes[] = {Vector(0, 0, 1), Vector(1, 0, 0), Vector(0, -1, 0),
                         normalize(Vector(0.643782f, 0.98432f, 0.324632f)),
                         normalize(Vector(-0.643782f, -0.98432f, -0.324632f)), normalize(Vector(1, 2, 3))};
  for (const Vector& n : axes) {
    LobeFrame f(n);
    EXPECT_NEAR(f.u.length(), 1, 1e-5);
    EXPECT_NEAR(f.v.length(), 1, 1e-5);
    EXPECT_NEAR(dotf(f.u, f.v), 0, 1e-5);
    EXPECT_NEAR(dotf(f.u, n), 0, 1e-5);
    EXPECT_NEAR(dotf(f.v, n), 0, 1e-5);
    EXPECT_NEAR(dotf(f.direction(1, 0.3f), n), 1, 1e-5);
  }
}
