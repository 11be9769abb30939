// What a matte surface captures of its base material's shading: a
// MatteFragment holds the reflection (102), refraction (103) and reflection
// alpha (139) channels the base material writes while it shades (every other
// channel is ignored); a MatteFragmentManager hands fragments out of a pool
// of its own (blocks of 64) and takes them back.
//
// Threads: one manager per render thread (the wrapper's array, indexed by
// the context's render-thread index), so the pool's lock is never entered.
#pragma once
#include "platform/core/TeskFragment.h"
#include "shading/brdflib/BRDFPool.h"

namespace TUtils {

class MatteFragment : public Fragment {
public:
  // The channel's colour, or null for a channel the fragment does not keep.
  Color* channelData(int channel);

  void writeChannel(int channel, const Color& value) override;
  bool readChannel(int channel, Color& value) const override;
  Color* getColorBuffer(int channel) override { return channelData(channel); }
  void addToChannel(int channel, const Color& value) override;
  void reset(int) override { reflection = refraction = reflectionAlpha = Color(0.0f); }
  void merge(const RenderChannelWriter& other, const Color& weight) override;
  void scale(float x) override;
  void scaleColor(const Color& x) override;
  bool hasData() const override { return true; }

  Color reflection{0, 0, 0};       // channel 102
  Color refraction{0, 0, 0};       // channel 103
  Color reflectionAlpha{0, 0, 0};  // channel 139
};

class MatteFragmentManager final : public FragmentManager {
public:
  static constexpr int fragmentsPerBlock = 64;

  // A cleared fragment of the pool.
  Fragment* newFragment() override;
  void releaseFragment(Fragment* fragment) override;
  int inUse() const { return pool.inUse; }

private:
  ElementPool<MatteFragment> pool{fragmentsPerBlock};
};

}  // namespace TUtils
