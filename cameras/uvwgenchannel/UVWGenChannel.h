// UVWGenChannel: the uvw of one of the surface's map channels at the
// shading point (the surface's EXT_MAPPED_SURFACE placement), or, with
// `uvwgen` set, the transform of that other generator. UVWGenBase turns the
// raw transform into the final uvw. It also writes its real-time
// description: material-descriptor lines and the OpenCL text that fetches
// and interpolates the channel on the device (UVWGenChannelRT.cpp).
//
// A `uvwgen` chain that leads back to this generator is found at frameBegin
// and not followed: the generator then uses its surface channel (one
// warning names it), so no look-up recurses.
//
// Fields:
//   uvw_channel     the map channel asked of the surface
//   uvwgen          the `uvwgen` plug-in, or null
//   inputGenerator  its EXT_UVWGEN part for this frame (null: unset, not a
//                   generator, or on a cycle); not owned
// Threads: computeUVWTransform and queryChannel run on every render thread at once and reads
// only fields fixed for the frame; frameBegin and writeRTSource run on one
// thread while nothing shades.
#pragma once
#include "platform/core/TeskTexture.h"
#include "textures/framework/UVWGenBase.h"

namespace TUtils {

class UVWGenChannel : public UVWGenBase, public RTTexInterface {
public:
  explicit UVWGenChannel(TeskPluginDesc* desc) : UVWGenBase(desc) {}
  static void declareParams(ParamBlock<UVWGenChannel> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void frameBegin(TeskRenderer* renderer) override;
  Transform computeUVWTransform(TeskContext& rc, bool* valid) override;
  // Hands `uvw_channel` on to the caller's object (0 without one).
  int64_t queryChannel(int64_t first, UVWChannelQuery* object, int64_t third, int64_t fourth) override;
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  // The longest `varName` text and the longest single name that the
  // "hitAndMatrixUVW" text takes; longer ones are refused.
  static constexpr int maxNamesText = 1023;
  static constexpr int maxName = 127;

  int uvw_channel = 1;
  PluginBase* uvwgen = nullptr;
  UVWGenInterface* inputGenerator = nullptr;

private:
  // Whether following `uvwgen` from here comes back to this generator.
  bool chainReturnsHere() const;
};

}  // namespace TUtils
