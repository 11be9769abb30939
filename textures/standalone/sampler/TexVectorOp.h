// TexVectorOp: two vector inputs, each scaled by a float multiplier,
// combined into nine outputs (dot and cross product, sum, difference, the
// two scaled vectors and the components of the first); the plug-in's own
// vector is the sum. Unconnected vectors stand by as (0, 0, 0), unconnected
// multipliers as 1. Outputs read the pointers copied at frameBegin; any
// number of render threads evaluate them at once.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/TeskPlugin.h"
#include "textures/standalone/sampler/OperandInputs.h"

namespace TUtils::samplerinfo {

// A vector input: value, per-component range and bump, zero when unconnected.
struct VectorInput {
  TextureVectorInterface* tex = nullptr;
  Vector value(TeskContext& rc) const { return tex ? tex->getTexVector(rc) : Vector(0, 0, 0); }
  void corners(Vector& lo, Vector& hi) const {
    lo = hi = Vector(0, 0, 0);
    if (tex) tex->getTexVectorBounds(lo, hi);
  }
  Vector bump(TeskContext& rc) const { return tex ? tex->getTexBump(rc) : Vector(0, 0, 0); }
};

// The four inputs as an output holds them.
struct VectorOperands {
  VectorInput vecA, vecB;
  FloatInput multA, multB;
  // A · ma and its bump vector A' · ma + ma' · |A|; likewise for B.
  Vector scaledA(TeskContext& rc) const { return vecA.value(rc) * multA.value(rc, 1); }
  Vector scaledB(TeskContext& rc) const { return vecB.value(rc) * multB.value(rc, 1); }
  Vector bumpA(TeskContext& rc) const {
    return vecA.bump(rc) * multA.value(rc, 1) + multA.bump(rc) * vecA.value(rc).length();
  }
  Vector bumpB(TeskContext& rc) const {
    return vecB.bump(rc) * multB.value(rc, 1) + multB.bump(rc) * vecB.value(rc).length();
  }
  // Per component, the range of the vector's component times its multiplier's.
  static void scaledRange(const VectorInput& v, const FloatInput& m, Interval out[3]);
};

struct VectorOpVector : BareOutput<TextureVectorInterface>, VectorOperands {
  void getTexVectorBounds(Vector& lo, Vector& hi) override;
  virtual void ranges(Interval out[3]) = 0;
};
struct VectorOpFloat : BareOutput<TextureFloatInterface>, VectorOperands {
  void getTexFloatBounds(float& lo, float& hi) override {
    const Interval r = range();
    lo = r.lo;
    hi = r.hi;
  }
  virtual Interval range() = 0;
};

struct DotProdTex : VectorOpFloat {
  float getTexFloat(TeskContext& rc) override;
  Interval range() override;
};
struct CrossProdTex : VectorOpVector {
  Vector getTexVector(TeskContext& rc) override;
  void ranges(Interval out[3]) override;
};
struct AddTex : VectorOpVector {
  Vector getTexVector(TeskContext& rc) override { return scaledA(rc) + scaledB(rc); }
  Vector getTexBump(TeskContext& rc) override { return bumpA(rc) + bumpB(rc); }
  void ranges(Interval out[3]) override;
};
struct SubTex : VectorOpVector {
  Vector getTexVector(TeskContext& rc) override { return scaledA(rc) - scaledB(rc); }
  Vector getTexBump(TeskContext& rc) override { return bumpA(rc) - bumpB(rc); }
  void ranges(Interval out[3]) override;
};
// The first vector scaled (result_a, or result_b with the second pair held as the first).
struct MulTex : VectorOpVector {
  Vector getTexVector(TeskContext& rc) override { return scaledA(rc); }
  Vector getTexBump(TeskContext& rc) override { return bumpA(rc); }
  void ranges(Interval out[3]) override { scaledRange(vecA, multA, out); }
};
// Component `axis` of the first scaled vector.
struct ComponentTex : VectorOpFloat {
  explicit ComponentTex(int axis) : axis(axis) {}
  float getTexFloat(TeskContext& rc) override { return multA.value(rc, 1) * vecA.value(rc)[axis]; }
  Vector getTexBump(TeskContext& rc) override {
    return vecA.bump(rc) * multA.value(rc, 1) + multA.bump(rc) * vecA.value(rc)[axis];
  }
  Interval range() override {
    Interval r[3];
    scaledRange(vecA, multA, r);
    return r[axis];
  }
  int axis;
};
struct XTex : ComponentTex {
  XTex() : ComponentTex(0) {}
};
struct YTex : ComponentTex {
  YTex() : ComponentTex(1) {}
};
struct ZTex : ComponentTex {
  ZTex() : ComponentTex(2) {}
};

class TexVectorOp : public TeskPlugin, public TextureVectorInterface {
public:
  explicit TexVectorOp(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TexVectorOp> p);
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE_VECTOR) return static_cast<TextureVectorInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void frameBegin(TeskRenderer* renderer) override;

  Vector getTexVector(TeskContext& rc) override { return sum.getTexVector(rc); }
  void getTexVectorBounds(Vector& lo, Vector& hi) override { sum.getTexVectorBounds(lo, hi); }

  TextureVectorInterface* vectorA = nullptr;
  TextureVectorInterface* vectorB = nullptr;
  TextureFloatInterface* multA = nullptr;
  TextureFloatInterface* multB = nullptr;
  DotProdTex dotProduct;
  CrossProdTex crossProduct;
  AddTex sum;
  SubTex difference;
  MulTex resultA;
  MulTex resultB;
  XTex x;
  YTex y;
  ZTex z;
};

}  // namespace TUtils::samplerinfo
