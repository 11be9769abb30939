// BRDFLayered (tesk_BRDFLayered): a BRDF that stacks other BRDF plug-ins
// (`brdfs`, layer 0 the outermost) under one transparency, each layer with
// an optional weight texture (`weights`, by index). Per shading point it
// takes a LayeredBSDF of the core from the calling thread's pool, has every
// layer's plug-in make that layer's BSDF, and hands the core the stack: one
// colour per layer (1 - weight; white for a layer without a BSDF, black for
// one without a weight texture), the overall transparency, the additive
// flag and the ids of the render channels to write. How the layers combine
// is the core's (platform/core/LayeredBSDF.h). It also describes itself to
// the real-time renderer (BRDFLayeredRT.cpp).
//
// Missing pieces are skipped: a none or non-BSDF layer is an empty layer, a
// none or non-texture weight a fully weighted layer. A weights list whose
// length differs from the brdfs list's, and non-finite values the scene
// gave, are reported once ("[BRDFLayered] <name>: <parameter> ...").
// A layer that leads back to the BRDF (directly or through others) ends
// past maxLayerNesting calls: that level's layer is empty, and from then on
// for the frame every layer through `brdfs` is; the frame's report names
// the BRDF and `brdfs` once (the parameter list's loop flag). The weights
// pass the core's texture guard, as single texture inputs do.
//
// Threads: newBSDF and deleteBSDF run on every render thread at once on the
// calling thread's pool (the context's ray weight is scaled for the layers'
// set-up and restored); the arrays are written only at frameBegin and
// frameEnd, while nothing shades; writeRTSource runs while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskBSDF.h"
#include "platform/core/RTMtlInterface.h"
#include "shading/materials/framework/LayeredPlugin.h"

#include <vector>

namespace TUtils {

class InputLoopFlag;
class TextureInterface;

class BRDFLayered : public LayeredPlugin<TeskBSDF, LayeredBSDF>, public RTMtlInterface {
public:
  explicit BRDFLayered(TeskPluginDesc* desc) : LayeredPlugin(desc, "BRDFLayered") {}
  static void declareParams(ParamBlock<BRDFLayered> p);

  // EXT_RTMTL answers the real-time part; the rest as a BSDF plug-in.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  // The core's frameBegin, the layers' BSDF parts and the weight textures
  // at the frame time, the scene's values checked, then the pools.
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  // A LayeredBSDF with one layer per brdfs entry; null only outside the
  // frame (no pools).
  BSDFSampler* newBSDF(TeskContext& rc, int flags, void*) override;
  // Every layer's BSDF back to its plug-in, then the element to the pool;
  // null does nothing.
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) override;

  // "HierarchyDescriptor", "MaterialDescriptor" and the OpenCL fragments
  // initBRDF, getTransparencyColor, evalBRDF and traceForward; 0 (nothing
  // written) without layers and for anything else.
  int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                    OCLData* extra) override;

  // Parameters.
  TeskPluginList brdfs;                       // "brdfs"
  Color transparency{0, 0, 0};                // "transparency"
  TextureInterface* transparencyTex = nullptr;  // "transparency_tex"
  float transparencyTexMult = 1;              // "transparency_tex_mult"
  int additiveMode = 0;                       // "additive_mode"

  // Built at frameBegin, emptied at frameEnd: one BSDF part per brdfs
  // entry, one texture per weights entry (null entries kept).
  std::vector<BSDFInterface*> layers;
  std::vector<TextureInterface*> weights;
  InputLoopFlag* layersLoop = nullptr;  // the loop flag of `brdfs`
};

}  // namespace TUtils
