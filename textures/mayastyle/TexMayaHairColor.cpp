/*
 * Reads strand colours and the position along a strand from the shade data of the current hit.
 * Each lookup asks the shade data for a hair or fur interface and falls back to zeros when there
 * is none. The sampler plug-ins add no lookups of their own: they publish member objects as named
 * outputs, and those members call the shared functions here.
 */
#include "textures/mayastyle/TexMayaHairColor.h"

#include "framework/HairInterfaces.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"

namespace TUtils {

namespace {

const char* const distanceDescription =
    "Distance along the hair strand where the intersection occurred, in the [0,1] range.";

// The cast is unchecked, so the id must be the one that belongs to I. Null means no shade data or
// no such interface on it.
template <class I>
I* shadeDataPart(TeskContext& rc, PluginInterfaceId id) {
  TeskShadeData* sd = rc.rayresult.shadeData;
  return sd ? static_cast<I*>(sd->getInterface(id)) : nullptr;
}

}  // namespace

AColor hairColorAt(TeskContext& rc, HairColorKind kind) {
  auto* hair = shadeDataPart<TeskMayaHairDataInterface>(rc, EXT_MAYA_HAIR_DATA);
  // Alpha 0 tells a hit without hair apart from black hair, which has alpha 1.
  if (!hair) return AColor(0, 0, 0, 0);
  switch (kind) {
    case HairColorKind::color: return AColor(hair->getColor(rc), 1);
    case HairColorKind::incandescence: return AColor(hair->getIncandescence(rc), 1);
    case HairColorKind::transparency: return AColor(hair->getTransparency(rc), 1);
  }
  // The switch covers every named kind; this return serves a value outside the enumeration.
  return AColor(0, 0, 0, 0);
}

float DistanceAlongStrandTex::getTexFloat(TeskContext& rc) {
  auto* fur = shadeDataPart<TeskFurSamplingInterface>(rc, EXT_TESK_FUR_SAMPLING);
  return fur ? fur->getStrandPosition(rc) : 0.0f;
}

void TexTeskFurSampler::declareParams(ParamBlock<TexTeskFurSampler> p) {
  // The output is bound to a member of the sampler, so it must not be used after the sampler is
  // gone.
  p.OutputTextureFloat("distance_along_strand", distanceDescription).bind(&TexTeskFurSampler::distanceAlongStrand);
}

void TexHairSampler::declareParams(ParamBlock<TexHairSampler> p) {
  p.OutputTextureFloat("distance_along_strand", distanceDescription).bind(&TexHairSampler::distanceAlongStrand);
  p.OutputTexture("hair_color", "Color from hair primitive (if present)").bind(&TexHairSampler::hairColor);
  p.OutputTexture("hair_incandescence", "Incandescence from hair primitive (if present)")
      .bind(&TexHairSampler::hairIncandescence);
  p.OutputTexture("hair_transparency", "Transparency from hair primitive (if present)")
      .bind(&TexHairSampler::hairTransparency);
}

}  // namespace TUtils
