// What a hit on hair answers to hair materials and hair-aware textures, as
// interfaces of the hit's shade data: the strand's colours at the hit
// (EXT_MAYA_HAIR_DATA), where along the strand the hit lies
// (EXT_TESK_FUR_SAMPLING) and the raw strand and vertex indices
// (EXT_TESK_GENERIC_HAIR_SAMPLING). Answers read only the shading context
// and shared arrays, so render threads call them at once.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;

// Colour, transparency and hair direction at one hit.
struct MayaHairRecord {
  Vector color;
  Vector transparency;
  Vector direction;
};

class TeskMayaHairDataInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_MAYA_HAIR_DATA; }
  const char* getName() override { return "EXT_MAYA_HAIR_DATA"; }
  virtual Color getColor(const TeskContext& context) = 0;
  virtual Color getIncandescence(const TeskContext& context) = 0;
  virtual Color getTransparency(const TeskContext& context) = 0;
  virtual void getHairData(const TeskContext& context, MayaHairRecord& record) = 0;
};

class TeskFurSamplingInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_TESK_FUR_SAMPLING; }
  const char* getName() override { return "EXT_TESK_FUR_SAMPLING"; }
  // 0 at the strand's root, 1 at its tip.
  virtual float getStrandPosition(const TeskContext& context) = 0;
};

class TeskGenericHairSamplingInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_TESK_GENERIC_HAIR_SAMPLING; }
  const char* getName() override { return "EXT_TESK_GENERIC_HAIR_SAMPLING"; }
  virtual void getStrandIndex(const TeskContext& context, int& strand) = 0;
  virtual void getVertexIndex(const TeskContext& context, int& vertex) = 0;
  // The hit segment's first vertex over the whole hair, and the parameter along it.
  virtual void getSampleLocation(const TeskContext& context, int& vertex, float& parameter) = 0;
};

}  // namespace TUtils
