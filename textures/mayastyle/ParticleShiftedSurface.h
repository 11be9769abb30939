// The surface a shifted evaluation of ParticleTex's `map` sees: for the
// length of one evaluation it stands in as both the context's shade data
// and its shade instance, answering the hit's uvw (every channel's) and its
// reference point moved by the blobs' offset, and passing the previous
// instance's object and default parts through unchanged. The previous
// surface is asked with the context's own shade data and instance put back,
// so it sees the hit it was made for.
//
// Lives on the stack of one render thread for one evaluation; installing it
// changes only that thread's context, and removing it restores the
// context's shade data, shade instance and ray flags bit for bit. While it
// is installed the evaluation reads and writes no result cache, which keys
// on the shading point and would otherwise mix shifted and plain answers.
#pragma once
#include "framework/DefaultTeskShadeInstance.h"
#include "framework/MappedSurface.h"
#include "framework/ObjectShadeInstance.h"
#include "framework/ReferencedSurface.h"
#include "framework/ScopedShadingPoint.h"
#include "framework/TeskShadeData.h"
#include "framework/TeskShadeInstance.h"
#include "textures/mayastyle/ParticleTexPlugin.h"

namespace TUtils {

class ParticleTexPlugin::ShiftedSurface : public TeskShadeData, public MappedSurface, public ReferencedSurface {
public:
  ShiftedSurface(TeskContext& rc, const Vector& offset);
  ~ShiftedSurface() override;
  ShiftedSurface(const ShiftedSurface&) = delete;
  ShiftedSurface& operator=(const ShiftedSurface&) = delete;

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskShadeData*>(this); }

  // MappedSurface: the previous surface's placement (the identity without
  // one) with the offset added to its origin.
  Transform getLocalUVWTransform(const TeskContext& context, int channel) override;
  Vector getUVWcoords(const TeskContext& context, int channel) override;
  float getChannelScalar(const TeskContext&, int) override { return 0.0f; }
  bool hasMapChannel(const TeskContext& context, int channel) override;
  // ReferencedSurface: the previous reference point, else the base or hit
  // point where it really is (scene offset added), moved by the offset.
  Vector getReferencePoint(const TeskContext& context) override;

private:
  // The stand-in shade instance: its parts are the surface's.
  struct Instance : TeskShadeInstance {
    ShiftedSurface* owner = nullptr;
    PluginInterface* getInterface(PluginInterfaceId id) override { return owner->getInterface(id); }
  };
  // Puts the previous shade data and instance back for a forwarded call.
  class Previous;

  TeskContext& context;
  TeskShadeData* const prevData;
  TeskShadeInstance* const prevInstance;
  MappedSurface* prevMapped = nullptr;
  ReferencedSurface* prevReferenced = nullptr;
  DefaultTeskShadeInstance* prevDefault = nullptr;
  ObjectShadeInstance* prevObject = nullptr;
  const Vector offset;
  const unsigned prevFlags;
  Instance instance;
  ScopedShadingPoint restore;
};

}  // namespace TUtils
