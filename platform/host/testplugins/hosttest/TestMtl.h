// The test library's material: colours, an animatable float, texture-map
// slots (one and a table of two) and a sub-material.
#pragma once
#include "platform/host/testplugins/hosttest/TestHostShell.h"

enum TestMtlParam : ParamID { mtl_diffuse, mtl_diffuse_map, mtl_maps, mtl_base, mtl_glossiness, mtl_viewport };

class TestMtl : public TestHostShell<Mtl, TestMtl> {
public:
  static ClassDesc2* classDesc();
  static ParamBlockDesc2* mainDesc();
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
};
