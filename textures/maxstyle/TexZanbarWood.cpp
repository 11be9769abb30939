/*
 * Each colour evaluation turns the mapped point into two weights, a ring value and a grain value,
 * and blends three colours with them. colorAt fills a WoodParams with the texture-scaled settings,
 * distorts and scales the point, and passes both to woodValue, which also yields the point for the
 * grain noise. The ring value goes into the per-thread slots of `out` before the curve input is
 * read, because a curve placed over the output reads it from there. renderBegin must have made
 * those slots, and frameBegin must have set hasParamTextures, before shading starts.
 */
#include "textures/maxstyle/TexZanbarWood.h"

#include "textures/maxstyle/HSLColor.h"
#include "textures/maxstyle/ZanbarNoise.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace zn = ZanbarNoise;

// The output has no plugin of its own and answers with the map's. The constructor sets owner, and
// without one the result is null.
PluginBase* TexWoodFloat::getPlugin() { return owner ? owner->getPlugin() : nullptr; }

TexZanbarWood::TexZanbarWood(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) { out.owner = this; }

// Frees the slots even when no renderEnd came after the last renderBegin.
TexZanbarWood::~TexZanbarWood() { out.ring.freeMem(); }

void TexZanbarWood::declareParams(ParamBlock<TexZanbarWood> p) {
  using T = TexZanbarWood;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  p.Color("noise_color1", Color(0, 0, 0), "noise color 1").bind(&T::noiseColor1);
  p.Color("noise_color2", Color(0, 0, 0), "noise color 2").bind(&T::noiseColor2);
  p.Color("noise_color3", Color(0, 0, 0), "noise color 3").bind(&T::noiseColor3);
  // Lists by declaration; scenes give one texture, the list's first.
  p.Texture("noise_map1", "noise map 1").list().bind(&T::noiseMap1);
  p.Texture("noise_map2", "noise map 2").list().bind(&T::noiseMap2);
  p.Texture("noise_map3", "noise map 3").list().bind(&T::noiseMap3);
  p.Float("wood_size", 3.0f, "wood size").bind(&T::woodSize);
  p.Float("low_tresh", 0.3f, "low treshold").bind(&T::lowTresh);
  p.Float("high_tresh", 1.0f, "high treshold").bind(&T::highTresh);
  p.Int("wood_type", 0, "0:Radial wood, 1:Perlin wood, 2:Simplex wood, 3:Linear wood").bind(&T::woodType);
  p.Float("trunk_str", 1.0f, "trunk strength").bind(&T::trunkStr);
  p.Float("trunk_freq", 0.04f, "trunk frequency").bind(&T::trunkFreq);
  p.Float("radial_str", 0.25f, "radial strength").bind(&T::radialStr);
  p.Float("radial_freq", 0.1f, "radial frequency").bind(&T::radialFreq);
  p.Float("radial_z", 0.01f, "radial Z frequency").bind(&T::radialZ);
  p.Float("angle_str", 0.1f, "angle strength").bind(&T::angleStr);
  p.Float("angle_freq", 1.0f, "angle frequency").bind(&T::angleFreq);
  p.Float("angle_rad", 15.0f, "angle radius").bind(&T::angleRad);
  p.Float("grain_str", 0.2f, "grain strength").bind(&T::grainStr);
  p.Float("grain_freq", 5.0f, "grain frequency").bind(&T::grainFreq);
  p.Bool("grain_lock", false, "grain lock").bind(&T::grainLock);
  p.Float("width_var", 0.5f, "width variation").bind(&T::widthVar);
  p.Float("gain_var", 0.75f, "gain variation").bind(&T::gainVar);
  p.Float("rand_seed", 12.345f, "random seed").bind(&T::randSeed);
  p.Float("wood_skew", 0.75f, "wood skew").bind(&T::woodSkew);
  p.Int("samples", 4, "samples").bind(&T::samples);
  p.Texture("dist_map", "distortion map").list().bind(&T::distMap);
  p.Texture("dist_map2", "distortion map 2").list().bind(&T::distMap2);
  p.Float("dist_str", 0.1f, "distortion strength").bind(&T::distStr);
  p.Bool("use_dist", false, "use distortion").bind(&T::useDist);
  p.Texture("tex_size", "texture for the size").bind(&T::texSize);
  p.Texture("tex_low", "texture for low treshhold").bind(&T::texLow);
  p.Texture("tex_high", "texture for high greshhold").bind(&T::texHigh);
  p.Texture("tex_skew", "texture for skew").bind(&T::texSkew);
  p.Texture("tex_width_var", "texture for width variation").bind(&T::texWidthVar);
  p.Texture("tex_gain_var", "texture for gain variation").bind(&T::texGainVar);
  p.Texture("tex_trunk_str", "texture for trunk strength").bind(&T::texTrunkStr);
  p.Texture("tex_trunk_freq", "texture for trunk frequency").bind(&T::texTrunkFreq);
  p.Texture("tex_radial_str", "texture for radial strength").bind(&T::texRadialStr);
  p.Texture("tex_radial_freq", "texture for radial frequency").bind(&T::texRadialFreq);
  p.Texture("tex_z_str", "texture for radial z strength").bind(&T::texZStr);
  p.Texture("tex_ang_str", "texture for angular strength").bind(&T::texAngStr);
  p.Texture("tex_ang_freq", "texture for angular frequency").bind(&T::texAngFreq);
  p.Texture("tex_ang_rad", "texture for angular radius").bind(&T::texAngRad);
  p.Texture("tex_grain_str", "texture for grain strength").bind(&T::texGrainStr);
  p.Texture("tex_grain_freq", "texture for grain frequency").bind(&T::texGrainFreq);
  p.Bool("use_curve_input", false).bind(&T::useCurveInput);
  p.OutputTextureFloat("curve_output", "Calculated blend amount to be tranformed by the bezier curve!").bind(&T::out);
  p.TextureFloat("curve_input", 0.5f, "If curve is used the output value will be taken from this texture")
      .bind(&T::curveInput);
}

void TexZanbarWood::renderBegin(TeskRenderer* renderer) {
  MappedTexture::renderBegin(renderer);
  out.ring.init(renderer);
}

void TexZanbarWood::renderEnd(TeskRenderer* renderer) {
  out.ring.freeMem();
  MappedTexture::renderEnd(renderer);
}

void TexZanbarWood::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  // colorAt skips these thirteen textures when the flag is false, so a new tex_ parameter read
  // under the flag must be added here too. texSize, texGrainStr and texGrainFreq are left out
  // because colorAt tests them one by one.
  hasParamTextures = texLow || texHigh || texSkew || texWidthVar || texGainVar || texTrunkStr || texTrunkFreq ||
                     texRadialStr || texRadialFreq || texZStr || texAngStr || texAngFreq || texAngRad;
}

// Works in stages that each build on the last: radial noise, trunk wobble, the ring distance by
// woodType, width and angular disturbance, then the profile within one ring. The seed enters as an
// extra noise coordinate or as an offset, with a different constant per noise so that they do not
// coincide.
float TexZanbarWood::woodValue(Vector& p, Vector& q, const WoodParams& r) {
  const float s = r.randSeed;
  p.x += zn::simplex4(p.x * r.radialFreq, p.y * r.radialFreq, p.z * r.radialZ, s - 1.125f) * r.radialStr;
  // Uses the p.x already moved by the line above, so swapping the two lines changes the pattern.
  p.y += zn::simplex4(p.x * r.radialFreq, p.y * r.radialFreq, p.z * r.radialZ, s + 1.125f) * r.radialStr;
  q = p;
  // Both noises depend on z alone, so a whole cross-section of the trunk shifts together: k1 gives
  // the direction as an angle of pi * k1, k2 the distance before trunkStr.
  const float k1 = zn::simplex2(p.z * r.trunkFreq, s + 3.0f);
  const float k2 = zn::simplex2(p.z * r.trunkFreq, s - 5.5f);
  p.x += std::cos(3.14159265f * k1) * k2 * r.trunkStr;
  p.y += std::sin(3.14159265f * k1) * k2 * r.trunkStr;
  // The grain point lies halfway between the positions before and after the wobble, so the grain
  // follows half of the trunk's shift. It is taken before types 1 and 2 shrink p, which keeps the
  // grain's scale the same for every wood type.
  q = q * 0.5f + p * 0.5f;
  float ring = 0;
  switch (r.woodType) {
    case 0: ring = std::sqrt(p.x * p.x + p.y * p.y); break;
    case 1:
      // The shrunk p is also what the angular distortion below samples. Noise of about -1 to 1
      // becomes a distance of about 0 to 60, that is, up to some sixty rings.
      p = p * 0.05f;
      ring = (zn::perlin4(p.x, p.y, p.z, s - 7.1f) + 1.0f) * 30.0f;
      break;
    case 2:
      p = p * 0.05f;
      ring = (zn::simplex4(p.x, p.y, p.z, s + 3.15f) + 1.0f) * 30.0f;
      break;
    case 3: ring = std::fabs(p.x); break;
    default: ring = 0;
  }
  // The offset depends on the ring distance only, so points at equal distance move together and
  // rings change width without losing their shape.
  ring += zn::simplex1(2.0f * s + ring) * r.widthVar;
  // A radius of 0 would divide by zero: no angular distortion.
  if (r.angleRad != 0)
    ring += zn::smoothCubic(std::min(r.angleRad, ring) / r.angleRad) *
            zn::perlin4(p.x * r.angleFreq, p.y * r.angleFreq, p.z * r.angleFreq * 0.5f, s + 10.6f) * r.angleStr;
  // The whole part numbers the ring and the fraction is the position across it. The next lines
  // bend the fraction into a ramp that rises to 1 at woodSkew and falls back to 0. With ring 3.9
  // and skew 0.75, f goes from 0.9 to 0.8, doubles to 1.6 and folds to 0.4; thresholds 0.3 and 1
  // then give about 0.055.
  const int i = int(ring);
  float f = ring - float(i);
  f = f < r.woodSkew ? f * 0.5f / r.woodSkew : 0.5f + (f - r.woodSkew) * 0.5f / (1.0f - r.woodSkew);
  f *= 2.0f;
  if (f > 1.0f) f = 2.0f - f;
  const float v = zn::smoothStep(f, r.lowTresh, r.highTresh);
  // Hashes the ring number, so one ring has one gain. With gainVar 0.75 it lies between about 0.25
  // and 1.
  const float gain = (1.0f - r.gainVar) + (zn::simplex1((s + float(i)) * 314.134f) + 1.0f) * 0.5f * r.gainVar;
  return v * gain;
}

AColor TexZanbarWood::colorAt(TeskContext& rc, const Vector& uvw) {
  auto avg = [&](TextureInterface* t) { return hslcolor::mean(t->getTexColor(rc).color); };
  // A connected texture multiplies the parameter by its mean colour; without one the parameter
  // passes unchanged.
  auto mod = [&](float x, TextureInterface* t) { return t ? x * avg(t) : x; };
  WoodParams r;
  r.woodType = woodType;
  r.randSeed = randSeed;
  r.samples = samples;
  const bool m = hasParamTextures;
  r.lowTresh = m ? mod(lowTresh, texLow) : lowTresh;
  r.highTresh = m ? mod(highTresh, texHigh) : highTresh;
  r.woodSkew = m ? mod(woodSkew, texSkew) : woodSkew;
  r.widthVar = m ? mod(widthVar, texWidthVar) : widthVar;
  r.gainVar = m ? mod(gainVar, texGainVar) : gainVar;
  r.trunkStr = m ? mod(trunkStr, texTrunkStr) : trunkStr;
  r.trunkFreq = m ? mod(trunkFreq, texTrunkFreq) : trunkFreq;
  r.radialStr = m ? mod(radialStr, texRadialStr) : radialStr;
  r.radialFreq = m ? mod(radialFreq, texRadialFreq) : radialFreq;
  r.radialZ = m ? mod(radialZ, texZStr) : radialZ;
  r.angleStr = m ? mod(angleStr, texAngStr) : angleStr;
  r.angleFreq = m ? mod(angleFreq, texAngFreq) : angleFreq;
  r.angleRad = m ? mod(angleRad, texAngRad) : angleRad;
  const float gs = mod(grainStr, texGrainStr), gf = mod(grainFreq, texGrainFreq);

  Vector p = uvw;
  if (useDist && distMap) {
    // The map's bump vector serves as the displacement. It is added before the division by size,
    // so distStr is measured in uvw units and not in rings.
    Vector d = distMap->getTexBump(rc) * distStr;
    if (distMap2) d = d * avg(distMap2);
    p = p + d;
  }
  const float size = mod(woodSize, texSize);
  float w = 0, g = 0;
  // A size of 0 would divide by zero: ring value 0 and no grain.
  if (size != 0) {
    // A larger size gives wider rings: x = 6 with size 3 lies at distance 2 before the noises.
    p = p / size;
    Vector q;
    w = woodValue(p, q, r);
    if (grainStr > 0.001f) g = zn::grain(q, gs, gf);
  }
  const AColor c1 = noiseMap1 ? noiseMap1->getTexColor(rc) : AColor(noiseColor1, 1);
  const AColor c2 = noiseMap2 ? noiseMap2->getTexColor(rc) : AColor(noiseColor2, 1);
  // With grainLock the grain takes the second colour, and noiseMap3 is not evaluated.
  const AColor c3 = grainLock ? c2 : noiseMap3 ? noiseMap3->getTexColor(rc) : AColor(noiseColor3, 1);
  // Must come before the curve input is read, or a curve over curve_output would see the value of
  // an earlier evaluation.
  out.ring.put(rc, w);
  if (useCurveInput) w = curveInput ? curveInput->getTexFloat(rc) : 0.5f;
  // The ring value blends colour 1 into colour 2, then the grain blends that into colour 3. With w
  // = 0.25, g = 0.2 and channels 0, 0.4 and 1 the result is 0.1 * 0.8 + 0.2 = 0.28. w is not
  // clamped, so a curve that leaves [0, 1] extrapolates.
  auto mix = [&](float a, float b, float c) { return (a * (1 - w) + b * w) * (1 - g) + c * g; };
  return AColor(mix(c1.color.r, c2.color.r, c3.color.r), mix(c1.color.g, c2.color.g, c3.color.g),
                mix(c1.color.b, c2.color.b, c3.color.b), mix(c1.alpha, c2.alpha, c3.alpha));
}

}  // namespace TUtils
