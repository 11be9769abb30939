// MtlWrapper and MtlWrapperMaya (tesk_MtlWrapper): a material around a base
// material that adds per-object options. Most of them go into the embedded
// surface properties (WrapperParams) that the wrapper hands the core through
// the shading context: the GI and caustics the object generates and
// receives, its GI surface id and quality, whether it counts for render
// elements. The wrapper itself applies the alpha contribution, the GI it
// generates on GI rays, and the matte mode: where the matte test holds (a
// camera ray, or with matte_for_secondary_rays any ray before a diffuse
// bounce) the object shows the background instead of its base material, with
// the base's reflections and refractions, its shadows and its alpha
// (MatteShading.cpp). MtlWrapperMaya also shows as opaque black to reflected
// and refracted rays.
//
// The base material is a material or a BRDF plug-in (shaded as the core
// shades a BSDF provider). A base_material that names neither, and values of the scene that are
// not finite, are reported once per parameter and shaded with their fallback
// ("[MtlWrapper] <name>: <parameter> ...").
//
// A base material that leads back to the wrapper (directly or through other
// materials) ends past maxLayerNesting calls: that level shades opaque
// black and makes no BSDF, and from then on for the frame so does every
// call through base_material; the frame's report names the wrapper and
// base_material once (the parameter list's loop flag).
//
// Ownership: the pools of MatteBSDFs and the fragment managers (one per
// render thread) live from renderBegin to renderEnd.
// Threads: shade, newBSDF and deleteBSDF run on every render thread at once
// on the calling thread's pool and fragment manager, without a lock; the
// rest while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/Table.h"
#include "platform/core/RTMtlInterface.h"
#include "platform/core/TeskPluginList.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/materials/framework/SceneValueCheck.h"
#include "shading/materials/mtlwrapper/MatteBSDF.h"
#include "shading/materials/mtlwrapper/MatteFragment.h"
#include "shading/materials/mtlwrapper/WrapperParams.h"
#include "textures/framework/TeskMaterial.h"

#include <memory>

namespace TUtils {

class InputLoopFlag;
class TextureFloatInterface;
class TextureInterface;

// Values of matte_for_secondary_rays and of the record's matte_surface
// after frameBegin.
enum MatteMode : int {
  matteOff = 0,
  mattePlain = 1,          // matte for camera rays
  matteCameraProjection = 2,  // matte for secondary rays too, the environment projected from the camera
  matteSecondary = 3,      // matte for secondary rays too
};

class MtlWrapper : public TeskMaterial, public RTMtlInterface {
public:
  explicit MtlWrapper(TeskPluginDesc* desc, const char* typeName = "MtlWrapper") : TeskMaterial(desc), check(typeName) {}
  ~MtlWrapper() override;
  static void declareParams(ParamBlock<MtlWrapper> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  // Parameters at time 0, the pools and fragment managers for the render
  // threads, the channel ids.
  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  // The base material's parts, the scene's values checked, the matte mode.
  void frameBegin(TeskRenderer* renderer) override;

  void shade(TeskContext& rc, Shadeable& shadeData) override;
  int queryMaterial(TeskContext& rc, void* a, void* b) override;
  BSDFSampler* newBSDF(TeskContext& rc, int flags, void*) override;
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) override;
  // The base material's description; 0 without one.
  int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                    OCLData* extra) override;

  // The matte test on the context's ray, and whether the matte path is taken.
  bool matteTest(const TeskContext& rc) const;
  bool takesMattePath(const TeskContext& rc) const;
  // Whether the ray was spawned from another matte surface that hides mattes.
  bool matteSeenByMatte(const TeskContext& rc) const;
  // The alpha contribution rule on the result's alpha and alpha transparency.
  static void applyAlphaContribution(ShadeResult& r, float a);
  const SurfacePropertiesRecord& record() const { return params.record(); }
  int fragmentsInUse(int thread) const;

  WrapperParams params;  // its records hold most parameters
  PluginBase* baseMaterial = nullptr;         // "base_material"
  MaterialInterface* baseMtl = nullptr;       // resolved at frameBegin
  BSDFInterface* baseBSDF = nullptr;
  InputLoopFlag* baseLoop = nullptr;          // base_material's loop flag (the parameter list's)
  int matteForSecondaryRays = 0;              // "matte_for_secondary_rays"
  int mayaBackgroundShaderCompatibility = 0;  // "maya_background_shader_compatibility"
  TextureFloatInterface* alphaContributionTex = nullptr;  // "alpha_contribution_tex"
  TextureFloatInterface* shadowBrightnessTex = nullptr;   // "shadow_brightness_tex"
  TextureInterface* reflectionFilterTex = nullptr;        // "reflection_filter_tex"
  int traceDepth = -1;                                    // "trace_depth"
  PerThreadPools<MatteBSDF> pools;
  TeskPluginList channels;  // "channels"
  Table<int> channelIds{100};

private:
  // The base material's shading of the hit: its own, or, for a BRDF plug-in
  // (a BSDF provider without a material part), the core's shading of its
  // BSDFs; false without a base.
  bool shadeBaseMaterial(TeskContext& rc, Shadeable& shadeData);
  // MatteShading.cpp: the matte surface's shading, its background and the
  // Maya background shader's single mirror reflection.
  void shadeMatte(TeskContext& rc, Shadeable& shadeData);
  Color getBackground(TeskContext& rc);
  void shadeUseBackground(TeskContext& rc, float alphaTex);
  MatteFragmentManager* fragmentManager(const TeskContext& rc);

  std::unique_ptr<MatteFragmentManager[]> managers;
  int managerCount = 0;
  TeskRenderer* renderer = nullptr;  // of the render under way
  SceneValueCheck check;
};

// The same with one more rule: reflected and refracted rays see it as
// opaque black, without shading the base.
class MtlWrapperMaya : public MtlWrapper {
public:
  explicit MtlWrapperMaya(TeskPluginDesc* desc) : MtlWrapper(desc, "MtlWrapperMaya") {}
  void shade(TeskContext& rc, Shadeable& shadeData) override;
};

// Opaque black: colour and transparency 0, alpha 1.
void setOpaqueBlack(ShadeResult& r);

}  // namespace TUtils
