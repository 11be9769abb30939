// Mtl2Sided (tesk_Mtl2Sided): a material with a sub-material for each side
// of a thin surface (`front` on the normal's side, `back` on the other) and
// a translucency colour that lets the far side show through. Per shading
// point it fills a two-layer LayeredBSDF of the core (Mtl2SidedLayeredBSDF):
// layer 0 is the BSDF of the side the ray arrives on, weighted by the
// translucency, layer 1 the other side's, made with the shading normals
// reversed (its layer flag set, so the core shades it from that side). On a
// global-illumination ray a grey translucency picks one side at random, with
// the translucency as the probability of the far side. It shades hits itself
// (the core's shading of that BSDF, then the render channels) and describes
// itself to the real-time renderer (Mtl2SidedRT.cpp).
//
// A side that names no material with BSDFs has no layer and is reported once;
// without `back` both sides are `front`. Non-finite translucency values are
// reported once and replaced ("[Mtl2Sided] <name>: <parameter> ...").
// A side that leads back to the material (directly or through others) ends
// past maxLayerNesting calls: that level's side has no layer, and from then
// on for the frame neither has any through that parameter; the frame's
// report names the material and `front` or `back` once (the parameter
// list's loop flags; a side taken from `front` counts as `front`).
//
// Threads: newBSDF, deleteBSDF and shade run on every render thread at once
// on the calling thread's pool and context (whose normals and flag they put
// back exactly); frameBegin, frameEnd and writeRTSource run while nothing
// shades.
#pragma once
#include "framework/ParamBlock.h"
#include "platform/core/RTMtlInterface.h"
#include "shading/materials/framework/LayeredPlugin.h"
#include "textures/framework/TeskMaterial.h"

#include <cstdint>

namespace TUtils {

class InputLoopFlag;

class TextureInterface;

// The core's LayeredBSDF and whether the back material's BSDF is layer 0.
class Mtl2SidedLayeredBSDF : public LayeredBSDF {
public:
  uint8_t swapped = 0;
};

class Mtl2Sided : public LayeredPlugin<TeskMaterial, Mtl2SidedLayeredBSDF>, public RTMtlInterface {
public:
  explicit Mtl2Sided(TeskPluginDesc* desc) : LayeredPlugin(desc, "Mtl2Sided") {}
  static void declareParams(ParamBlock<Mtl2Sided> p);

  // EXT_RTMTL answers the real-time part; the rest as a material.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  // The core's frameBegin; back becomes front when not given; the sides'
  // BSDF parts; the scene's values checked; then the pools.
  void frameBegin(TeskRenderer* renderer) override;

  // The two-layer BSDF for the context's hit; null only outside the frame.
  BSDFSampler* newBSDF(TeskContext& rc, int flags, void*) override;
  // Each layer back to the side it came from, then the element to the pool.
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) override;
  // Shadow rays: the transparency; others: the core's shading of the BSDF,
  // then the result colour to every render channel of the table.
  void shade(TeskContext& rc, Shadeable& shadeData) override;

  // "HierarchyDescriptor" and "MaterialDescriptor"; 0 (nothing written) for
  // every other mode.
  int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                    OCLData* extra) override;

  // Parameters.
  PluginBase* front = nullptr;                   // "front"
  PluginBase* back = nullptr;                    // "back"
  Color translucency{0, 0, 0};                   // "translucency"
  TextureInterface* translucencyTex = nullptr;   // "translucency_tex"
  float translucencyTexMult = 1;                 // "translucency_tex_mult"
  int force1Sided = 1;                           // "force_1sided"

  // Resolved at frameBegin: the sides' BSDF parts (null for none) and the
  // loop flags of the parameters they come from.
  BSDFInterface* frontBSDF = nullptr;
  BSDFInterface* backBSDF = nullptr;
  InputLoopFlag* frontLoop = nullptr;
  InputLoopFlag* backLoop = nullptr;

private:
  // The translucency at the point (the multiplied-texture rule, the
  // texture's colour not clamped).
  Color translucencyAt(TeskContext& rc) const;
};

}  // namespace TUtils
