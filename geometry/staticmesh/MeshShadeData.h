// The shade data of a surface point that no ray found (DefMeshInfo's
// shadePoint): the uvw placement of the point's compiled mesh, placed by the
// point's object-to-world transform. It lives on the stack of one shading
// call and owns nothing; a delegate, when given, answers every interface
// first (so the caller's own shade data can stand in front of it).
#pragma once
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"

namespace TUtils {

class DefMeshInfo;
struct TraceTransform;

class MeshShadeData : public TeskShadeData, public MappedSurface {
public:
  MeshShadeData(const TraceTransform* transform, DefMeshInfo* mesh, PluginBase* delegate)
      : transform(transform), mesh(mesh), delegate(delegate) {}

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }

  // Maps world offsets around the point to uvw offsets; the identity with a
  // zero uvw for a channel the mesh lacks.
  Transform getLocalUVWTransform(const TeskContext& ctx, int channel) override;
  Vector getUVWcoords(const TeskContext& ctx, int channel) override;
  float getChannelScalar(const TeskContext& ctx, int channel) override;
  bool hasMapChannel(const TeskContext& ctx, int channel) override;

  const TraceTransform* transform;
  DefMeshInfo* mesh;
  PluginBase* delegate;
};

}  // namespace TUtils
