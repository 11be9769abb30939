// The two classes of teskglsl2011: the texture map TeskGLSLTex and the
// material TeskGLSLMtl on the SkeletonTexmap shell, and their class
// descriptors (static objects of the library, alive from load to unload,
// each owning its main block descriptor and its MetaSL and GLSL tweak
// block descriptors, ids 0, 1 and 2).
#pragma once
#include "glsl/host/SkeletonTexmap.h"
#include "platform/host/sdk/Mtl.h"
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/sdk/Texmap.h"

// The material's viewport colour without a main block, and its default.
extern const Color defaultViewportColor;

class TeskGLSLTex : public SkeletonTexmap<Texmap, 1, TeskGLSLTex> {
public:
  static ClassDesc2* classDesc();
  static ParamBlockDesc2* mainDesc();
  static ParamBlockDesc2* tweakDescOf(bool glsl);
  AColor EvalColor(ShadeContext&) override { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0.0f, 0.0f, 0.0f); }
};

class TeskGLSLMtl : public SkeletonTexmap<Mtl, 0, TeskGLSLMtl> {
public:
  static ClassDesc2* classDesc();
  static ParamBlockDesc2* mainDesc();
  static ParamBlockDesc2* tweakDescOf(bool glsl);
  void Shade(ShadeContext&) override {}
  Color GetAmbient(int, BOOL) override { return viewportColor(); }
  Color GetDiffuse(int, BOOL) override { return viewportColor(); }
  Color GetSpecular(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  float GetShininess(int, BOOL) override { return 0.0f; }
  float GetShinStr(int, BOOL) override { return 0.0f; }
  float GetXParency(int, BOOL) override { return 0.0f; }
  void SetAmbient(Color, TimeValue) override {}
  void SetDiffuse(Color, TimeValue) override {}
  void SetSpecular(Color, TimeValue) override {}
  void SetShininess(float, TimeValue) override {}

private:
  Color viewportColor() { return mainBlock ? mainBlock->GetColor(glsl_viewport_color) : defaultViewportColor; }
};

// The library's module handle, stored by its attach.
HINSTANCE glslModuleInstance();
void setGlslModuleInstance(HINSTANCE h);

// The class descriptor of a GLSL host class.
template <class Final>
class SkeletonClassDesc : public ClassDesc2 {
public:
  SkeletonClassDesc(const char* name, SClass_ID super, Class_ID id) : name(name), super(super), id(id) {}
  int IsPublic() override { return 1; }
  Animatable* Create(BOOL) override { return new (std::nothrow) Final; }
  const MCHAR* ClassName() override { return name; }
  const MCHAR* InternalName() override { return name; }
  SClass_ID SuperClassID() override { return super; }
  Class_ID ClassID() override { return id; }
  const MCHAR* Category() override { return ""; }
  HINSTANCE HInstance() override { return glslModuleInstance(); }
  DWORD InitialRollupPageState() override { return 0x7FFFFFFF; }

private:
  const char* name;
  SClass_ID super;
  Class_ID id;
};
using SkeletonTexmapClassDesc = SkeletonClassDesc<TeskGLSLTex>;
using SkeletonMtlClassDesc = SkeletonClassDesc<TeskGLSLMtl>;

// The library's class descriptors by index (0 texture map, 1 material), or null.
ClassDesc2* glslClassDesc(int i);
