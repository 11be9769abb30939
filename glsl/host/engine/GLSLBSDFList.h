// GLSLBSDFList: the weighted list of BSDF closures one shader run builds, lent
// to the renderer as the BSDF of one shading point. Every BRDF question is
// asked of each closure in turn and the answers are added up (the closures do
// not attenuate one another); what the list as a whole lets through is its
// own transparency colour, white for a fresh list.
//
// Ownership: lists and the closures' BSDFs live in the pools of a
// BSDFPoolSet (BSDFPoolSet.h); an entry points at its closure's BSDF, which
// goes back to its pool with the list. A list is used by the one thread that
// shades its point.
#pragma once
#include "framework/base/Table.h"
#include "platform/core/TeskShading.h"

namespace TUtils {

// Closure kinds: each selects the pool its BSDF comes from (kind + 1).
enum GLSLClosureKind : int {
  closureDiffuse = 0,
  closurePhong = 1,
  closureBlinn = 2,
  closureWard = 3,
  closureGlossyGlass = 4,
  closureMirror = 5,
  closureUnused = 6,  // no closure makes it; its pool is never drawn from
  closureLight = 7,
};
constexpr int kClosureKindCount = 8;

struct GLSLBSDFEntry {
  int type;              // GLSLClosureKind
  BSDFSampler* bsdf;     // the closure's BSDF
  BRDFSampler* brdf;     // its BRDF for the side last asked, or null
  Color weight;          // the closure's colour argument, unclamped
  Vector normal;         // the closure's normal (world space, unit)
};

class GLSLBSDFList : public BRDFSampler, public BSDFSampler {
public:
  static constexpr int kEntryStep = 100;

  // Lists are destroyed only with their pool (the entry buffer goes with them).
  virtual ~GLSLBSDFList() = default;

  Color getDiffuseColor(Color& lightColor) override;
  Vector getDiffuseNormal(const TeskContext& rc) override;
  Color getLightMult(Color& lightColor) override;
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  void multiplyLight(float) override {}
  void lightFinished(int) override {}
  int useIrradianceMap() override { return 1; }
  void traceForward(TeskContext& rc, int doDiffuse) override;
  int getSubdivs(const TeskContext&) override { return 0; }
  Color getTransparency(const TeskContext&) override { return transparency; }
  Color filterTracedColor(const TeskContext&, const Color& traced) override { return traced; }
  Color getAlphaContribution(const TeskContext& rc, const Color& c) override;
  TeskContext* getNewContext(TeskContext&, int&, int) override { return nullptr; }
  float setupContext(const TeskContext&, TeskContext&, float, int) override { return 0; }
  RenderChannelsInfo* getRenderChannels() override { return nullptr; }
  int getNumSubBRDFs() override { return 0; }
  BRDFSampler* getSubBRDF(int, Color&) override { return nullptr; }
  Color getSelfIllumination(const TeskContext& rc) override;

  // Stores the side and asks every closure for its BRDF of that side.
  BRDFSampler* getBRDF(BSDFSide side) override;
  TeskVolume* getVolume(const TeskContext&) override { return nullptr; }

  void setTransparency(const Color& t) { transparency = t; }
  // Empties the list for a new point; the entry buffer stays.
  void reset();
  // Appends a closure (no BRDF until getBRDF); may throw when the entry
  // buffer cannot grow.
  void add(GLSLClosureKind kind, BSDFSampler* bsdf, const Color& weight, const Vector& normal);

  int count() const { return entries.count(); }
  const GLSLBSDFEntry& entry(int i) const { return entries[i]; }
  int capacity() const { return entries.getCapacity(); }

  Table<GLSLBSDFEntry> entries{kEntryStep};
  int side = bsdfSideFront;
  Color transparency{1, 1, 1};
  int hasGlass = 0;

private:
  // The summation pattern: each BRDF sees the caller's light colours; the
  // colours passed on are the BRDFs' sum plus the caller's times the list's
  // transparency.
  template <class Ask>
  Color sum(Color& lightColor, Color* origLightColor, Ask ask);
};

}  // namespace TUtils
