/*
 * Shades by evaluating the texture map in the block's one slot and copying its colour to the
 * output with zero transparency, and forwards updates and the begin and end of a render to the
 * same map, looking it up afresh at each call and doing without it when the slot is empty.
 */
#include "platform/host/testplugins/hosttest/TestMapMtl.h"

#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/sdk/ShadeOutput.h"

namespace {
TestHostClassDesc<TestMapMtl> mapMtlDesc("TestMapMtl", MATERIAL_CLASS_ID, Class_ID(0x7e571008, 0x2a5c0008));

ParamBlockDesc2 mapMtlParams(0, "TestMapMtl parameters", 0, &mapMtlDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0, 0, 0,
  nullptr,
  mapmtl_map, "map", TYPE_TEXMAP, 0, 0, p_ui, TYPE_TEXMAPBUTTON, 10200, p_subtexno, 0, p_end,
  p_end);
}  // namespace

ClassDesc2* TestMapMtl::classDesc() { return &mapMtlDesc; }
ParamBlockDesc2* TestMapMtl::mainDesc() { return &mapMtlParams; }

void TestMapMtl::Shade(ShadeContext& sc) {
  Texmap* m = map();
  const ::AColor c = m ? m->EvalColor(sc) : ::AColor(0.0f, 0.0f, 0.0f, 1.0f);
  sc.out.c = ::Color(c.r, c.g, c.b);
  sc.out.t = ::Color(0.0f, 0.0f, 0.0f);
}

void TestMapMtl::Update(TimeValue t, Interval& valid) {
  // Without a map the interval stays as it came in.
  if (Texmap* m = map()) m->Update(t, valid);
}

int TestMapMtl::RenderBegin(TimeValue t, ULONG flags) {
  if (Texmap* m = map()) m->RenderBegin(t, flags);
  return 1;
}

int TestMapMtl::RenderEnd(TimeValue t) {
  if (Texmap* m = map()) m->RenderEnd(t);
  return 1;
}
