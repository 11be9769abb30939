// The host side's shade classes, on the core's shade bases: ShadeData (the
// core's BaseShadeData of the node's core instance, for the hits of a
// TRenderInstance's primitives; its shadeable is the instance's own when
// the instance sets one, else itself), DefaultShadeData (a ShadeData that
// answers the hit's uvw and its local uvw frame from the face texture
// vertices its subclass gives) and ShadeInstance (the core's shade instance
// of one time sample, static or moving). bind() ties them to the instance
// at the geometry registration, once the renderer's side has given the
// instance its core instance. Header only: a host library that uses them
// links the plug-in framework. Shading threads only read them.
#pragma once
#include "framework/BaseShadeData.h"
#include "framework/BaseShadeInstance.h"
#include "framework/MappedSurface.h"
#include "platform/core/TeskContext.h"
#include "platform/host/trender/TRenderObject.h"

namespace TUtils {

class ShadeData : public BaseShadeData {
public:
  ShadeData() : BaseShadeData(nullptr) {}
  void bind(TRenderInstance* i, Shadeable* instanceShadeable = nullptr) {
    instance = i;
    owner = i ? i->coreInstance : nullptr;
    shadeable = instanceShadeable;
    if (i) i->coreShade = static_cast<BaseShadeData*>(this);
  }
  Shadeable* getShadeable() override { return shadeable ? shadeable : BaseShadeData::getShadeable(); }

  TRenderInstance* instance = nullptr;

private:
  Shadeable* shadeable = nullptr;
};

class DefaultShadeData : public ShadeData, public MappedSurface {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
    return ShadeData::getInterface(id);
  }
  PluginBase* getPlugin() override { return nullptr; }
  // The three texture vertices of the hit's face in `channel`; false when
  // the channel is missing.
  virtual bool getFaceTexVerts(const TeskContext& context, int channel, Vector tv[3]) { return false; }
  Vector getUVWcoords(const TeskContext& context, int channel) override {
    Vector tv[3];
    if (!getFaceTexVerts(context, channel, tv)) return Vector(0, 0, 0);
    const Vector& b = context.rayresult.bary;
    return tv[0] * b.x + tv[1] * b.y + tv[2] * b.z;
  }
  // The uvw frame around the hit: the offset is the hit's uvw; the matrix
  // takes the hit face's world edges (the context's e1, e2) to its texture
  // edges and its normal to 0. A degenerate face (or channel) answers the
  // identity frame at the hit's uvw.
  Transform getLocalUVWTransform(const TeskContext& context, int channel) override {
    Vector tv[3];
    if (!getFaceTexVerts(context, channel, tv)) return Transform(Matrix::identity(), Vector(0, 0, 0));
    const Vector& b = context.rayresult.bary;
    const Vector uvw = tv[0] * b.x + tv[1] * b.y + tv[2] * b.z;
    const Vector e1 = context.rayresult.e1, e2 = context.rayresult.e2;
    Matrix inverse;
    if (!Matrix(e1, e2, crossf(e1, e2)).tryInverse(inverse)) return Transform(Matrix::identity(), uvw);
    return Transform(Matrix(tv[1] - tv[0], tv[2] - tv[0], Vector(0, 0, 0)) * inverse, uvw);
  }
};

template <int Moving>
class ShadeInstance : public BaseShadeInstance<Moving> {
public:
  explicit ShadeInstance(int sampleIndex = 0) : BaseShadeInstance<Moving>(sampleIndex, nullptr) {}
  void bind(TRenderInstance* i) { this->owner = i ? i->coreInstance : nullptr; }
};

}  // namespace TUtils
