// The shade data of a hit on a triangle mesh served by a mesh plug-in: the
// uvw placement, material id, edge flags, rounded normals and normal
// derivatives answered from the owner's compiled meshes. `Moving` 0 answers
// from the first sample only; 1 blends sample `sampleIndex` with the next by
// the ray time (weight (samples - 1) * time - index, not clamped).
//
// The blended form uses the segment's last sample for both ends when the
// index is the last sample (one-sample owners included). Before the owner's
// per-frame set-up, or for a sample that has no mesh, every query answers its
// neutral value. Shares the BaseShadeData rules: owns nothing, read-only.
#pragma once
#include "framework/BaseShadeData.h"
#include "framework/ChamferedEdgesInterface.h"
#include "framework/MappedSurface.h"
#include "framework/MappedSurface2.h"
#include "framework/NormalDerivativesInterface.h"
#include "framework/SurfaceInfoInterface.h"
#include "framework/VertexColorSetInterface.h"

namespace TUtils {

class BaseMeshInstance;
class MeshInfo;

template <int Moving>
class BaseMeshShadeData : public BaseShadeData,
                          public MappedSurface,
                          public SurfaceInfoInterface,
                          public ChamferedEdgesInterface,
                          public NormalDerivativesInterface,
                          public MappedSurface2,
                          public VertexColorSetInterface {
public:
  BaseMeshShadeData(int sampleIndex, BaseMeshInstance* owner);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }

  Transform getLocalUVWTransform(const TeskContext& context, int channel) override;
  Vector getUVWcoords(const TeskContext& context, int channel) override;
  // The first-sample mesh's scalar; 1, as for a missing channel, before set-up.
  float getChannelScalar(const TeskContext& context, int channel) override;
  bool hasMapChannel(const TeskContext& context, int channel) override;

  int getMaterialID(const TeskContext& context) override;
  int getFaceTag(const TeskContext& context) override;
  int getEdgeVisibility(const TeskContext& context) override;
  StaticBox getBoundingBox() override;
  int getExtraInfo() override { return 0; }

  Vector getChamferedNormal(const TeskContext& context, float radius) override;
  int getNormalDerivatives(const TeskContext& context, Vector& dNdx, Vector& dNdy) override;
  int getChannelIndex(const char* name) override;
  // The rule of VertexColorSetInterface.h: the named map channel's uvw.
  AColor getVertexColor(const TeskContext& context, const char* setName, float& weight) override;

  BaseMeshInstance* meshOwner() const;
  int sampleIndex;

protected:
  // Sample i's own mesh and the first-sample mesh; null before set-up.
  MeshInfo* ownMesh() const;
  MeshInfo* firstMesh() const;
  // The index of the segment's end sample.
  int endSample() const;
  float motionWeight(const TeskContext& context) const;
};

extern template class BaseMeshShadeData<0>;
extern template class BaseMeshShadeData<1>;

}  // namespace TUtils
