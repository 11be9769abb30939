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
#include "platform/host/trender/TRenderMtl.h"

// The material's viewport colour without a main block, and its default.
extern const Color defaultViewportColor;

// The GLSL texture map: the shader's colour and alpha at every shading point
// of the renderer's own shading (opaque black anywhere else), the engine
// prepared lazily at the first point of a render under setupLock, results
// cached per thread by shade id. EvalColor runs on the render threads.
class TeskGLSLTex : public SkeletonTexmap<Texmap, 1, TeskGLSLTex> {
public:
  static ClassDesc2* classDesc();
  static ParamBlockDesc2* mainDesc();
  static ParamBlockDesc2* tweakDescOf(bool glsl);
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;
  // A closure shader cannot deliver a colour: said once per load.
  void onShaderLoaded() override;

private:
  // The render's set-up, once, by the first thread that gets here.
  void prepareRender(TUtils::TeskContext& rc);
};

// The GLSL material: a closure shader is shaded by the renderer through
// newBSDF (its TRenderMtl part), any other shader runs directly into the
// host's output. The engine is prepared in the renderer's brackets, which
// never overlap shading; Shade, newBSDF and deleteBSDF run on the render
// threads.
class TeskGLSLMtl : public SkeletonTexmap<Mtl, 0, TeskGLSLMtl>, public TUtils::TRenderMtl {
public:
  TeskGLSLMtl();
  static ClassDesc2* classDesc();
  static ParamBlockDesc2* mainDesc();
  static ParamBlockDesc2* tweakDescOf(bool glsl);
  using SkeletonTexmap::GetInterface;
  void* GetInterface(ULONG id) override;
  void Shade(ShadeContext& sc) override;
  Color GetAmbient(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  Color GetDiffuse(int, BOOL) override { return viewportColor(); }
  Color GetSpecular(int, BOOL) override { return Color(1.0f, 1.0f, 1.0f); }
  float GetShininess(int, BOOL) override { return 20.0f; }
  float GetShinStr(int, BOOL) override { return 0.5f; }
  float GetXParency(int, BOOL) override { return 0.0f; }
  void SetAmbient(Color, TimeValue) override {}
  void SetDiffuse(Color, TimeValue) override {}
  void SetSpecular(Color, TimeValue) override {}
  void SetShininess(float, TimeValue) override {}

  // The renderer's brackets and BSDFs.
  void renderBegin(TimeValue t, TUtils::TeskRenderer* renderer) override;
  void renderEnd(TUtils::TeskRenderer* renderer) override;
  void frameBegin(TimeValue t, TUtils::TeskRenderer* renderer) override;
  TUtils::BSDFSampler* newBSDF(TUtils::TeskContext& rc, int flags) override;
  void deleteBSDF(TUtils::TeskContext& rc, TUtils::BSDFSampler* bsdf) override;

private:
  Color viewportColor() { return mainBlock ? mainBlock->GetColor(glsl_viewport_color) : defaultViewportColor; }
};

// What the renderer's output of a closure shader becomes: clamped to
// [0, limit] when `clamp` is on (NaN to 0), then each component times one
// minus its transparency.
void finishClosureOutput(Color& c, const Color& t, bool clamp, float limit);

// The viewport colour of a new material: a random hue at a saturation and
// value in (0.5, 1], from the host generator shared by all materials.
Color randomViewportColor();
// The colour of hue h (degrees), saturation s and value v.
Color colorFromHSV(float h, float s, float v);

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
