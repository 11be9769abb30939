/*
 * Converts hits between world and object space and reads per-particle channels, using the owner's
 * sample arrays and particle table. With Moving set, conversions blend the transforms on both
 * sides of sampleIndex by the ray's time; otherwise sample 0 is used alone. The base queries first
 * take the hit back to object space and then place it with one fixed transform, which removes the
 * motion. The owner's arrays must stay in place while conversions run.
 */
#include "framework/BaseShadeInstance.h"

#include "framework/BaseInstance.h"
#include "platform/core/TeskContext.h"

#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

// The matrix product is in floats and the offset is narrowed to match.
Vector pointThrough(const TraceTransform& t, const Vector& p) {
  return t.m * p + t.offs.toVector();
}

// A zero, NaN or infinite length gives the zero vector instead of spreading NaN into shading.
// Dividing by -len normalises and reverses in one step.
Vector divideByLength(const Vector& v, bool negate) {
  const float len = v.length();
  if (!(len > 0) || !std::isfinite(len)) return Vector(0, 0, 0);
  return v / (negate ? -len : len);
}

}  // namespace

template <int Moving>
PluginInterface* BaseShadeInstance<Moving>::getInterface(PluginInterfaceId id) {
  if (id == EXT_OBJECT_SHADE_INSTANCE) return static_cast<ObjectShadeInstance*>(this);
  if (id == EXT_DEFAULT_SHADE_INSTANCE) return static_cast<DefaultTeskShadeInstance*>(this);
  // Offered only while the owner has particle data, so callers can take null to mean that there is
  // none.
  if (id == EXT_TESK_PER_PARTICLE_DATA)
    return owner->particleData ? static_cast<TeskPerParticleDataInterface*>(this) : nullptr;
  return TeskShadeInstance::getInterface(id);
}

// On the last sample the segment ends where it starts: with 3 samples, index 1 ends at 2 and index
// 2 also at 2.
template <int Moving>
int BaseShadeInstance<Moving>::endSample() const {
  const int last = owner->sampleCount - 1;
  return sampleIndex < last ? sampleIndex + 1 : last;
}

template <int Moving>
float BaseShadeInstance<Moving>::motionWeight(const TeskContext& context) const {
  // With 5 samples, a ray time of 0.6 and sampleIndex 2 the weight is 0.6 * 4 - 2 = 0.4. It is not
  // clamped, so it lies in 0 to 1 only if sampleIndex matches the ray's time.
  return float(context.rayTime) * float(owner->sampleCount - 1) - float(sampleIndex);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::applyPoint(const TeskContext& context, const TraceTransform* t,
                                             const Vector& p) const {
  // Without sample transforms the input comes back unchanged, as it does below for a sampleIndex
  // out of range.
  if (!t || owner->sampleCount < 1) return p;
  if (!Moving) return pointThrough(t[0], p);
  if (sampleIndex < 0 || sampleIndex >= owner->sampleCount) return p;
  const float w = motionWeight(context);
  return pointThrough(t[sampleIndex], p) * (1 - w) + pointThrough(t[endSample()], p) * w;
}

// Same choice of samples as applyPoint, but offsets are left out because directions do not move
// with position.
template <int Moving>
Vector BaseShadeInstance<Moving>::applyVector(const TeskContext& context, const TraceTransform* t,
                                              const Vector& v) const {
  if (!t || owner->sampleCount < 1) return v;
  if (!Moving) return t[0].m * v;
  if (sampleIndex < 0 || sampleIndex >= owner->sampleCount) return v;
  const float w = motionWeight(context);
  return (t[sampleIndex].m * v) * (1 - w) + (t[endSample()].m * v) * w;
}

template <int Moving>
Vector BaseShadeInstance<Moving>::worldToObjectVector(const TeskContext& context, const Vector& v) {
  return applyVector(context, owner->inverseTransforms, v);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::worldToObjectPoint(const TeskContext& context, const Vector& p) {
  return applyPoint(context, owner->inverseTransforms, p);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::objectToWorldVector(const TeskContext& context, const Vector& v) {
  return applyVector(context, owner->sampleTransforms, v);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::objectToWorldPoint(const TeskContext& context, const Vector& p) {
  return applyPoint(context, owner->sampleTransforms, p);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::getLocalHitPoint(const TeskContext& context) {
  const TracePoint& h = context.rayresult.hitPoint;
  return worldToObjectPoint(context, h.toVector());
}

template <int Moving>
TracePoint BaseShadeInstance<Moving>::getHitPoint(const TeskContext& context) {
  return context.rayresult.hitPoint;
}

template <int Moving>
Vector BaseShadeInstance<Moving>::finishNormal(const TeskContext& context, const Vector& n, int inWorld) const {
  // inWorld selects the first sample's normal matrix; without sample arrays the node's own matrix
  // stands in. A normal marked as flipped is reversed again.
  const bool world = inWorld != 0 && owner->normalMatrices && owner->sampleCount > 0;
  const Matrix& m = world ? owner->normalMatrices[0] : owner->normalMatrix;
  return divideByLength(m * n, context.rayresult.normalFlipped != 0);
}

// The hit leaves world space at the ray's time but returns through sample 0 or the node's
// transform, so a point on a moving object keeps its place during the motion.
template <int Moving>
Vector BaseShadeInstance<Moving>::getBasePoint(const TeskContext& context, int inWorld) {
  const Vector local = getLocalHitPoint(context);
  if (inWorld && owner->sampleTransforms && owner->sampleCount > 0)
    return pointThrough(owner->sampleTransforms[0], local);
  return pointThrough(owner->transform, local);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::getBaseRayDirection(const TeskContext& context, int inWorld) {
  const Vector local = worldToObjectVector(context, context.rayDir);
  const bool world = inWorld && owner->sampleTransforms && owner->sampleCount > 0;
  // Only the matrix part is applied, as this is a direction, and the result has unit length or is
  // zero.
  const Matrix& m = world ? owner->sampleTransforms[0].m : owner->transform.m;
  return divideByLength(m * local, false);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::getBaseNormal(const TeskContext& context, int inWorld) {
  return finishNormal(context, worldToObjectVector(context, context.rayresult.normal), inWorld);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::getBaseGeometricNormal(const TeskContext& context, int inWorld) {
  return finishNormal(context, worldToObjectVector(context, context.rayresult.gnormal), inWorld);
}

namespace {

// Element `index` of a particle channel record, when the index names one.
// Only a negative index means "no particle"; 0 is the first particle.
template <class T>
bool particleElement(const ParticleChannel* table, int record, int index, T& out) {
  if (!table || record < 0 || record >= particleChannelCount || index < 0) return false;
  const ParticleChannel& ch = table[record];
  if (!ch.elements || index >= ch.count) return false;
  // The stride is the size of T: for three floats, index 2 starts at byte 24. Copying the bytes
  // puts no alignment demand on the channel's storage.
  std::memcpy(&out, static_cast<const char*>(ch.elements) + size_t(index) * sizeof(T), sizeof(T));
  return true;
}

Vector vectorElement(const ParticleChannel* table, int record, int index) {
  // T is deduced as an array of three floats, so one call reads a whole vector.
  float v[3];
  return particleElement(table, record, index, v) ? Vector(v[0], v[1], v[2]) : Vector(0, 0, 0);
}

}  // namespace

// Reads the same record as getVectorChannel does for channel 1.
template <int Moving>
Vector BaseShadeInstance<Moving>::getPrimaryVector(const TeskContext&) {
  return vectorElement(owner->particleData, 1, owner->particleIndex);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::getVectorChannel(const TeskContext&, int channel) {
  // Vector channels 0 to 7 are records 0 to 7 directly; the float records follow them.
  if (channel < 0 || channel > 7) return Vector(0, 0, 0);
  return vectorElement(owner->particleData, channel, owner->particleIndex);
}

template <int Moving>
float BaseShadeInstance<Moving>::getFloatChannel(const TeskContext&, int channel) {
  int record;
  // Channels 0 to 2 map to records 8 to 10 and channels 4 to 8 to records 11 to 15. Channel 3 has
  // no record and gives 0.
  if (channel >= 0 && channel <= 2)
    record = 8 + channel;
  else if (channel >= 4 && channel <= 8)
    record = 7 + channel;
  else
    return 0.0f;
  float value;
  return particleElement(owner->particleData, record, owner->particleIndex, value) ? value : 0.0f;
}

// The member bodies are in this source, so other units can link only against the variants
// instantiated here.
template class BaseShadeInstance<0>;
template class BaseShadeInstance<1>;

}  // namespace TUtils
