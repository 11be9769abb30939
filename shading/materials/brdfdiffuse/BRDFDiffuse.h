// The diffuse BRDF plug-ins of tesk_BRDFDiffuse: BRDFDiffuse, a Lambert
// surface with optional Oren-Nayar roughness and transparency that also
// describes itself to the real-time renderer (EXT_RTMTL), and
// BRDFDiffuse_forSSS, the same surface for subsurface set-ups, which shows
// its back colour to rays marked rayFlagSubsurfaceBack. Both lend the core a
// pooled MyDiffuseBRDF per shading point (SimpleBSDF); colour and
// transparency are multiplied texture inputs.
//
// Threads: initBSDF runs on every render thread at once, reads only the
// members and the frame's switches and writes only the element (and, for one
// texture call, the context's ray weight); frameBegin and writeRTSource run
// while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "platform/core/RTMtlInterface.h"
#include "shading/brdflib/DiffuseBRDF.h"
#include "shading/brdflib/MaterialFrameSwitches.h"
#include "shading/materials/framework/SceneValueCheck.h"
#include "shading/materials/framework/SimpleBSDF.h"

namespace TUtils {

class TextureInterface;
class TextureFloatInterface;

// The forSSS plug-in's BSDF: the shared diffuse BSDF under a type of its own,
// so that the two plug-ins keep separate pools.
class MyDiffuseBRDF_forSSS : public MyDiffuseBRDF {};

// What both plug-ins share: the parameters (one member each), the frame's
// switches and the filling of the BSDF.
template <class B>
class DiffuseBRDFPlugin : public SimpleBSDF<B> {
public:
  DiffuseBRDFPlugin(TeskPluginDesc* desc, const char* typeName) : SimpleBSDF<B>(desc), check(typeName) {}

  // The frame's linear workflow, and the scene's values checked.
  void frameBegin(TeskRenderer* renderer) override;

  Color color{1, 1, 1};
  Color transparency{0, 0, 0};
  float colorTexMult = 1;
  float transparencyTexMult = 1;
  TextureInterface* colorTex = nullptr;
  TextureInterface* transparencyTex = nullptr;
  TextureFloatInterface* roughness = nullptr;
  int useIrradianceMap = 1;

  // The renderer's linear workflow, taken at frameBegin.
  MaterialFrameSwitches frame;

protected:
  // Lines shared by both lists: colour and transparency, then roughness and
  // the irradiance-map switch (the forSSS list puts back_color between).
  template <class P>
  static void declareSurfaceParams(ParamBlock<P> p);
  template <class P>
  static void declareShadingParams(ParamBlock<P> p);

  // The colour (constant on shadow rays), the transparency and the roughness
  // (0 on shadow rays or without a texture) at the context.
  struct Inputs {
    Color color, transparency;
    float roughness;
  };
  Inputs inputsAt(TeskContext& rc) const;
  Color linear(const Color& c) const { return frame.linearColor(c); }
  // Fills the element: the diffuse colour and transparency as given, the
  // shading normal and sides from the context, Oren-Nayar from roughness r.
  void fill(TeskContext& rc, MyDiffuseBRDF& b, const Color& diffuse, const Color& transparency, float r,
            int bothSides) const;

  SceneValueCheck check;
};

class BRDFDiffuse : public DiffuseBRDFPlugin<MyDiffuseBRDF>, public RTMtlInterface {
public:
  explicit BRDFDiffuse(TeskPluginDesc* desc) : DiffuseBRDFPlugin(desc, "BRDFDiffuse") {}
  static void declareParams(ParamBlock<BRDFDiffuse> p);

  // EXT_RTMTL answers the real-time part; the rest as a BSDF plug-in.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void initBSDF(TeskContext& rc, PoolElement<MyDiffuseBRDF>& bsdf, int flags) override;

  // The description text ("MaterialDescriptor") or the OpenCL fragment
  // `what` ("OpenCL": initBRDF, getDiffuseColor, getTransparencyColor,
  // evalBRDF, traceForward) into `source`; 1 when written, 0 (nothing
  // written) for another mode or fragment (BRDFDiffuseRT.cpp).
  int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                    OCLData* extra) override;
};

class BRDFDiffuse_forSSS : public DiffuseBRDFPlugin<MyDiffuseBRDF_forSSS> {
public:
  explicit BRDFDiffuse_forSSS(TeskPluginDesc* desc) : DiffuseBRDFPlugin(desc, "BRDFDiffuse_forSSS") {}
  static void declareParams(ParamBlock<BRDFDiffuse_forSSS> p);
  void frameBegin(TeskRenderer* renderer) override;

  void initBSDF(TeskContext& rc, PoolElement<MyDiffuseBRDF_forSSS>& bsdf, int flags) override;

  TextureInterface* backColor = nullptr;  // "back_color"
};

}  // namespace TUtils
