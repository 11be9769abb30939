// texRipple (TexXSIRipple): one ring spreading over the uv plane from
// `Origin` with time, a damped cosine wave under a cosine envelope, whose
// height h blends the two colours: weight 0.5 + h (clamped to [0, 1]) of
// the second, the rest of the first. Away from the ring, and whenever
// `Time` is not positive or `Amplitude` is 0, the colours mix half and half.
// No bump; the real-time description is the framework's bake.
//
// Unconnected colours: white and opaque black. The bounds span both
// colours' bounds: every value is a mix of the two.
//
// `use_3d_mapping` is listed (scenes set it) but not bound: the uvw always
// comes from the generator.
//
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class texRipple : public MappedTexture {
public:
  explicit texRipple(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<texRipple> p);

  // What the wave of one point reads.
  struct Wave {
    float time = 1, amplitude = 1, spreadStart = 1, spreadRate = 0, groupVelocity = 0, frequency = 10;
    float phaseVelocity = 0, decay = 0;
  };
  // The ripple's height at distance d from the origin.
  static float height(const Wave& w, float d);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }

  TextureInterface* color1 = nullptr;
  TextureInterface* color2 = nullptr;
  AColor color1Default{1, 1, 1, 1};
  AColor color2Default{0, 0, 0, 1};
  TextureFloatInterface* amplitude = nullptr;
  Vector origin{-1, -1, 0};
  TextureFloatInterface* time = nullptr;
  TextureFloatInterface* frequency = nullptr;
  TextureFloatInterface* decay = nullptr;
  TextureFloatInterface* groupVelocity = nullptr;
  TextureFloatInterface* phaseVelocity = nullptr;
  TextureFloatInterface* spreadStart = nullptr;
  TextureFloatInterface* spreadRate = nullptr;
};

}  // namespace TUtils
