// The sixteen per-particle shading channels of a particle source at one
// time, and the parameters they are read from, which every particle source
// (the particle system, the instancer) declares first. Channel numbers are
// those of EXT_TESK_PER_PARTICLE_DATA: colour channels 0..7 are arrays 0..7,
// float channels 0, 1, 2 arrays 8, 9, 10 and 4..8 arrays 11..15; float
// channel 3 has no array. Element 0 of every array belongs to no particle:
// particle k reads element k + 1.
//
// The record has the layout of the ParticleChannel table a render instance
// is handed through EXT_GEOM_PARTICLE_DATA (channels()). Filled on the scene
// thread; afterwards only read.
#pragma once
#include "framework/GeomParticleDataInterface.h"
#include "framework/ParamBlock.h"
#include "framework/base/SharedArray.h"

namespace TUtils {

class TeskPluginInterface;

struct PerParticleData {
  static constexpr int colorChannels = 8;
  static constexpr int floatArrays = 8;
  SharedArray<Color> colors[colorChannels];
  SharedArray<float> floats[floatArrays];

  const ParticleChannel* channels() const { return reinterpret_cast<const ParticleChannel*>(this); }
  // Element k + 1 of the channel's array, or zero (no such channel, k
  // below 0 or past the array).
  Color colorChannel(int channel, int k) const;
  float floatChannel(int channel, int k) const;
  // The array of float channel c, or -1 (channel 3 and anything else).
  static int floatArray(int channel);
};

static_assert(sizeof(SharedArray<Color>) == sizeof(ParticleChannel) &&
                  sizeof(PerParticleData) == sizeof(ParticleChannel) * particleChannelCount,
              "PerParticleData is handed out as the channel table");

// The parameter names, in channel-array order.
extern const char* const perParticleParamNames[particleChannelCount];

// The sixteen parameter lines; a particle source's block runs them first.
template <class Owner>
void declarePerParticleParams(ParamBlock<Owner> p) {
  p.Color("acceleration_pp", Color(0, 0, 0), "Per-particle acceleration.").list();
  p.Color("colors", Color(1, 1, 1), "Per-particle diffuse color.").list();
  p.Color("emission_pp", Color(0, 0, 0), "Per-particle emission color.").list();
  p.Color("user_color_pp_1", Color(0, 0, 0), "Corresponds to Maya's userVector1PP.").list();
  p.Color("user_color_pp_2", Color(0, 0, 0), "Corresponds to Maya's userVector2PP.").list();
  p.Color("user_color_pp_3", Color(0, 0, 0), "Corresponds to Maya's userVector3PP.").list();
  p.Color("user_color_pp_4", Color(0, 0, 0), "Corresponds to Maya's userVector4PP.").list();
  p.Color("user_color_pp_5", Color(0, 0, 0), "Corresponds to Maya's userVector5PP.").list();
  p.Float("age_pp", 0, "Per-particle age.").list();
  p.Float("lifespan_pp", 0, "Per-particle lifespan.").list();
  p.Float("opacity_pp", 0, "Per-particle opacity.").list();
  p.Float("user_float_pp_1", 0, "Corresponds to Maya's userScalar1PP.").list();
  p.Float("user_float_pp_2", 0, "Corresponds to Maya's userScalar2PP.").list();
  p.Float("user_float_pp_3", 0, "Corresponds to Maya's userScalar3PP.").list();
  p.Float("user_float_pp_4", 0, "Corresponds to Maya's userScalar4PP.").list();
  p.Float("user_float_pp_5", 0, "Corresponds to Maya's userScalar5PP.").list();
}

// Reads the sixteen parameters of the plug-in at the time (a missing one
// gives an empty array); a null plug-in leaves the record as it is.
void readPerParticleData(TeskPluginInterface* plugin, PerParticleData& out, double time);

}  // namespace TUtils
