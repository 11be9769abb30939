// The width curve data of the fake Ornatrix that OrnaCore's evaluator
// reads: root + (tip - root) x along the strand.
#pragma once

namespace fakeox {

struct CurveData {
  float root = 1, tip = 1;
};

}  // namespace fakeox
