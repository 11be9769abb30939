/*
 * Fills a record of sixteen arrays from a plug-in's parameters and looks up one particle's value
 * in it. The order of the name table ties the two halves together: its first eight names load the
 * colour arrays, the rest the float arrays.
 */
#include "framework/PerParticleData.h"

#include "framework/base/TeskPlugin.h"

namespace TUtils {

const char* const perParticleParamNames[particleChannelCount] = {
    "acceleration_pp", "colors",          "emission_pp",     "user_color_pp_1", "user_color_pp_2", "user_color_pp_3",
    "user_color_pp_4", "user_color_pp_5", "age_pp",          "lifespan_pp",     "opacity_pp",      "user_float_pp_1",
    "user_float_pp_2", "user_float_pp_3", "user_float_pp_4", "user_float_pp_5"};

int PerParticleData::floatArray(int channel) {
  if (channel >= 0 && channel <= 2) return channel;
  // Channel 3 has no array, so the later channels move down by one: channel 4 reads floats[3] and
  // channel 8 reads floats[7].
  if (channel >= 4 && channel <= 8) return channel - 1;
  return -1;
}

Color PerParticleData::colorChannel(int channel, int k) const {
  if (channel < 0 || channel >= colorChannels || k < 0) return Color(0, 0, 0);
  const SharedArray<Color>& a = colors[channel];
  // The size counts element 0, so an array of size 5 serves k from 0 to 3, and k = 4 gives black.
  return k + 1 < a.size() ? a[k + 1] : Color(0, 0, 0);
}

float PerParticleData::floatChannel(int channel, int k) const {
  const int f = floatArray(channel);
  if (f < 0 || k < 0) return 0;
  const SharedArray<float>& a = floats[f];
  return k + 1 < a.size() ? a[k + 1] : 0.0f;
}

void readPerParticleData(TeskPluginInterface* plugin, PerParticleData& out, double time) {
  if (!plugin) return;
  for (int c = 0; c < PerParticleData::colorChannels; c++)
    SharedArray<Color>::readParam(out.colors[c], plugin->getParameter(perParticleParamNames[c]), time);
  for (int f = 0; f < PerParticleData::floatArrays; f++)
    SharedArray<float>::readParam(out.floats[f],
                                  plugin->getParameter(perParticleParamNames[PerParticleData::colorChannels + f]),
                                  time);
}

}  // namespace TUtils
