// FurPreview: the hairs the fur object shows in the viewports, world-space
// polylines cached for one time (cachedTime, the host's negative infinity
// when invalid: at construction and after every parameter change) with the
// box that holds them. The object owns its preview; the host's main thread
// builds, draws and reads it.
//
// updatePreview brings the preview up to date at t (force: also when the
// time is the cached one or automatic update is off). The hairs are grown
// by the fur generator of the renderer's hair geometry once the fur's
// render primitives are built here; until then it only keeps the cache
// (switched off: no hairs) and the object draws its icon alone.
#pragma once
#include "platform/host/sdk/Box3.h"
#include "platform/host/sdk/Interval.h"
#include "platform/host/sdk/Point3.h"

#include <vector>

class GraphicsWindow;
class TeskFur;

struct PreviewHair {
  std::vector<Point3> points;  // root first
};

struct FurPreview {
  int hairCount = 0;
  std::vector<PreviewHair> hairs;
  TimeValue cachedTime = TIME_NegInfinity;
  Box3 box;

  void invalidate() { cachedTime = TIME_NegInfinity; }
  void freeHairs() {
    hairs.clear();
    hairCount = 0;
  }
  // Each hair in use, from the last to the first, as segments from its tip
  // back to its root, in the window's current transform.
  void draw(GraphicsWindow& gw) const;
};

void updatePreview(TeskFur& fur, TimeValue t, bool force);
