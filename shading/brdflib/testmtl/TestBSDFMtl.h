// A test material that hands out one of the shared library's BSDFs, chosen by
// its `bsdf` parameter, filled from a handful of parameters and the hit. It
// exists to render the library's BSDFs through the real render loop (white
// furnace tests, the demo scene); it is no production material.
//
// The material keeps one set of per-thread pools per BSDF class: they are
// made for the renderer's thread count when a render begins and freed when
// it ends. newBSDF and deleteBSDF run on the render threads and use only the
// calling thread's pool; the parameters are read only by frameBegin.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "framework/base/TeskPlugin.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

class TestBSDFPools;

class TestBSDFMtl : public TeskPlugin, public MaterialInterface, public BSDFInterface {
public:
  // The BSDF classes the material can hand out, by their `bsdf` names.
  enum Kind { kindNone = -1, kindDiffuse, kindOrenNayar, kindMirror, kindLight, kindPhong, kindBlinn, kindWard,
              kindGlass, kindCount };
  // The `bsdf` name's kind, or kindNone.
  static Kind kindOf(const char* name);

  explicit TestBSDFMtl(TeskPluginDesc* desc);
  ~TestBSDFMtl() override;
  static void declareParams(ParamBlock<TestBSDFMtl> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;

  // MaterialInterface: the core's shading through the chosen BSDF.
  void shade(TeskContext& context, Shadeable& shadeData) override;
  int queryMaterial(TeskContext& context, void* a, void* b) override { return 0; }

  // BSDFInterface: an element of the chosen class's pool for the context's
  // thread, filled for the hit; null without pools or for an unknown `bsdf`.
  BSDFSampler* newBSDF(TeskContext& context, int flags, void* b) override;
  void deleteBSDF(TeskContext& context, BSDFSampler* bsdf, void* b) override;

  // Parameters, as the scene gives them.
  CharString bsdfName;
  TextureInterface* color = nullptr;  // null: white
  float roughness = 0;
  float glossiness = 0.8f;
  float hilightGlossiness = -1;
  int subdivs = 8;
  float ior = 1.5f;
  float abbe = 0;
  int dispersion = 0;
  int powerHeuristic = 1;
  float anisotropy = 0;
  float anisotropyRotation = 0;
  int maxDepth = 5;
  TextureInterface* transparency = nullptr;  // null: opaque

  // Derived at frameBegin.
  Kind kind = kindNone;

private:
  TestBSDFPools* pools = nullptr;  // one PerThreadPools per class
};

}  // namespace TUtils
