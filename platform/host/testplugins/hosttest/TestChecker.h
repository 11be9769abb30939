// The test library's texture map: one parameter of every type the blocks
// hold (floats animatable and clamped, ints, bools, colours, points,
// strings, a file name, a bitmap name, tables, a sub-texture-map, nodes).
// At a shading point of the renderer it answers testCheckerColor of the
// point's uvw (size, color1, color2 and invert at the context's time); in
// any other shade context, or outside a render, opaque black.
#pragma once
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/testplugins/hosttest/TestHostShell.h"

enum TestCheckerParam : ParamID {
  checker_size, checker_repeat, checker_invert, checker_color1, checker_color2, checker_offset,
  checker_label, checker_image, checker_weights, checker_map, checker_nodes, checker_old_bitmap,
};

class TestChecker : public TestHostShell<Texmap, TestChecker> {
public:
  static ClassDesc2* classDesc();
  static ParamBlockDesc2* mainDesc();
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  AColor EvalColor(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;
};
