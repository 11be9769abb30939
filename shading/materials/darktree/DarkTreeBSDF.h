// The pooled BSDF of the DarkTree BRDF: MyBSDF, the core's LayeredBSDF with
// its six layers (light, coat, specular, mirror, diffuse, glass) and the two
// bump wrappers as members, so that a shading point allocates nothing once
// the pools are warm; EvalCache, the per-thread cache of the bump and
// opacity answers of one shading event; and the set-up of each layer from
// the engine's channel values (DarkTreeChannels).
//
// Ownership: an element lives in the plug-in's per-thread pool; its members
// are set up per shading point and need no release. Threads: an element and
// a cache table are used only by the render thread they belong to.
#pragma once
#include "framework/base/Vector.h"
#include "platform/core/LayeredBSDF.h"
#include "shading/brdflib/DiffuseBRDF.h"
#include "shading/brdflib/GlassBRDF.h"
#include "shading/brdflib/GlossyBSDF.h"
#include "shading/brdflib/LightBSDF.h"
#include "shading/brdflib/MaterialFrameSwitches.h"
#include "shading/brdflib/MirrorBRDF.h"
#include "shading/materials/framework/BumpBRDFSampler.h"

#include <vector>

namespace TUtils {

// The engine's output channels the evaluation asks for.
enum DarkTreeChannel : int {
  dtDiffuseColor = 0,
  dtDiffuseAmount = 3,
  dtSelfIllumination = 5,
  dtSpecularAmount = 6,
  dtSpecularGlossiness = 9,
  dtSpecularTint = 10,
  dtAnisotropy = 11,
  dtAnisotropyDirection = 12,
  dtMirrorAmount = 13,
  dtTranslucency = 15,
  dtIOR = 16,
  dtCoatAmount = 17,
  dtCoatGlossiness = 18,
  dtCoatHeight = 19,
  dtCoatNormalBlend = 20,
  dtBumpNormal = 21,
  dtOpacity = 22,
};

// The channel values of one shading point, at their defaults (the values of
// a channel that is not evaluated: an opaque red diffuse surface).
struct DarkTreeChannels {
  Color diffuse{1, 0, 0};
  float diffuseAmount = 1;
  float selfIllumination = 0;
  float specular = 0;
  float specularGlossiness = 1;
  float specularTint = 0;
  float anisotropy = 0;
  Vector anisotropyAxis{0, 0, 1};
  float mirror = 0;
  float translucency = 0;
  float ior = 1.55f;
  float coat = 0;
  float coatGlossiness = 1;
  float coatHeight = 0;
  float coatNormalBlend = 0;
};

// What the layers' set-up reads besides the channels.
struct DarkTreeLayerSettings {
  MaterialFrameSwitches frame;
  int glossyTraceMode = 2;  // the glossy layers' trace_reflections
  int glossySubdivs = 8;
};

class MyBSDF : public LayeredBSDF {
public:
  // The layered answer, given only to the side it fits: with side matching
  // (a two-sided BSDF) the side the hit was seen from, else the front.
  BRDFSampler* getBRDF(BSDFSide side) override;

  MyDiffuseBRDF diffuse;
  GlassBRDF glass;
  MirrorBRDF mirrorLayer;
  BlinnBSDF specular;
  BlinnBSDF coat;
  LightBSDF light;
  BumpBRDFSampler outerBump;  // wraps this MyBSDF: what newBSDF lends
  BumpBRDFSampler coatBump;   // wraps the coat
  int sideMatching = 0;       // 1 for a two-sided BSDF
  int sideRecord = 0;         // the back-side flag of the hit it was made for

  // The layers for the context's (bumped) hit; `mark` is 1 for a two-sided
  // BSDF, 0 for a one-sided one.
  void setUpLayers(TeskContext& rc, const DarkTreeChannels& c, int mark, const DarkTreeLayerSettings& s);
  // The coat for the context's (coat-bumped) hit.
  void setUpCoat(TeskContext& rc, const DarkTreeChannels& c, int mark, const DarkTreeLayerSettings& s);
};

// Per render thread, entries by ray depth: the bump and opacity answers of
// the shading event with that stamp.
class EvalCache {
public:
  struct Entry {
    int stamp = 0;  // 0: empty
    float transparency = 0;
    Vector bumpNormal;
  };
  // One empty table per render thread.
  void reset(int threadCount) { tables.assign(size_t(threadCount > 0 ? threadCount : 0), {}); }
  void clear() { tables.clear(); }
  // The entry of the context's thread and depth when it holds the context's
  // shading event, else null.
  const Entry* find(const TeskContext& rc) const;
  // Stores at the context's depth, growing the thread's table; nothing for a
  // thread outside the tables.
  void store(const TeskContext& rc, float transparency, const Vector& bumpNormal);

private:
  std::vector<std::vector<Entry>> tables;
};

}  // namespace TUtils
