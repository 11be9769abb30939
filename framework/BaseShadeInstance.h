// The shade instance of a render instance: world/object conversions at the
// ray's time, base points, directions and normals, and the per-particle
// channels. `Moving` 0 uses sample 0's transforms; 1 blends sample
// `sampleIndex` with the next by w = time * (samples - 1) - index (single
// precision, not clamped); on the last sample both ends are that sample.
//
// Before the owner's per-frame set-up every transform query answers its
// argument unchanged (no samples to place it with). Zero-length directions
// and normals come back as the zero vector rather than divided by zero.
// Owns nothing; read-only, so render threads share it. Parts answer
// getPlugin with null.
#pragma once
#include "framework/DefaultTeskShadeInstance.h"
#include "framework/ObjectShadeInstance.h"
#include "framework/TeskPerParticleDataInterface.h"
#include "framework/TeskShadeInstance.h"

namespace TUtils {

class BaseInstance;
struct TraceTransform;

template <int Moving>
class BaseShadeInstance : public TeskShadeInstance,
                          public ObjectShadeInstance,
                          public DefaultTeskShadeInstance,
                          public TeskPerParticleDataInterface {
public:
  BaseShadeInstance(int sampleIndex, BaseInstance* owner) : sampleIndex(sampleIndex), owner(owner) {}

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }

  Vector getLocalHitPoint(const TeskContext& context) override;
  Vector worldToObjectVector(const TeskContext& context, const Vector& v) override;
  Vector worldToObjectPoint(const TeskContext& context, const Vector& p) override;
  Vector objectToWorldVector(const TeskContext& context, const Vector& v) override;
  Vector objectToWorldPoint(const TeskContext& context, const Vector& p) override;
  Vector getVelocity(const TeskContext& context) override { return Vector(0, 0, 0); }
  TracePoint getHitPoint(const TeskContext& context) override;

  Vector getBasePoint(const TeskContext& context, int inWorld) override;
  Vector getBaseRayDirection(const TeskContext& context, int inWorld) override;
  Vector getBaseNormal(const TeskContext& context, int inWorld) override;
  Vector getBaseGeometricNormal(const TeskContext& context, int inWorld) override;

  Vector getPrimaryVector(const TeskContext& context) override;
  Vector getVectorChannel(const TeskContext& context, int channel) override;
  float getFloatChannel(const TeskContext& context, int channel) override;

  int sampleIndex;
  BaseInstance* owner;

protected:
  // The segment's end sample, and w.
  int endSample() const;
  float motionWeight(const TeskContext& context) const;
  // The selected normal matrix applied to n, divided by its length (negated
  // when the hit's normals are flipped).
  Vector finishNormal(const TeskContext& context, const Vector& n, int inWorld) const;
  // v applied through the given per-sample transforms, blended in the moving form.
  Vector applyPoint(const TeskContext& context, const TraceTransform* t, const Vector& p) const;
  Vector applyVector(const TeskContext& context, const TraceTransform* t, const Vector& v) const;
};

extern template class BaseShadeInstance<0>;
extern template class BaseShadeInstance<1>;

}  // namespace TUtils
