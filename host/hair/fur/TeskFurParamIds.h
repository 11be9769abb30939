// The fur object's three parameter blocks: their identifiers (each also the
// block's reference number in the object) and the parameter identifiers,
// which the saved scenes keep, so they never change.
#pragma once
#include "platform/host/sdk/HostTypes.h"

enum TeskFurBlock : BlockID { fur_params = 0, fur_maps = 1, fur_display = 2 };
constexpr int kFurBlockCount = 3;

enum TeskFurParam : ParamID {
  // "TeskFurParams"
  fp_sourceNode = 0,
  fp_numSides = 1,
  fp_numKnots = 2,
  fp_thickness = 3,
  fp_gravity = 4,
  fp_length = 5,
  fp_lengthVar = 6,
  fp_distribution = 7,
  fp_perFace = 8,
  fp_perArea = 9,
  fp_thicknessVar = 10,
  fp_gravityVar = 11,
  fp_directionVar = 12,
  fp_placement = 13,
  fp_materialID = 14,
  fp_referenceFrame = 15,
  fp_generateWcoord = 16,
  fp_wChannel = 17,
  fp_flatNormals = 18,
  fp_bend = 25,
  fp_taper = 38,
  fp_lod_on = 40,
  fp_lod_startDistance = 41,
  fp_lod_rate = 42,
  // "TeskFurMaps"
  fp_map_length_on = 19,
  fp_map_length = 20,
  fp_map_direction_on = 21,
  fp_map_direction = 22,
  fp_map_bend_on = 23,
  fp_map_bend = 24,
  fp_map_gravity_on = 26,
  fp_map_gravity = 27,
  fp_map_base_chan = 28,
  fp_map_density_on = 29,
  fp_map_density = 30,
  fp_map_thickness_on = 31,
  fp_map_thickness = 32,
  fp_map_initialDirection_on = 36,
  fp_map_initialDirection = 37,
  // "TeskFurDisplay"
  fp_viewport_preview = 33,
  fp_viewport_maxHairs = 34,
  fp_viewport_autoUpdate = 35,
  fp_iconText_on = 39,
};

// `distribution`'s and `placement`'s values.
enum FurDistribution { furPerFace = 0, furPerArea = 1 };
enum FurPlacement { furEntireObject = 0, furSelectedFaces = 1, furByMaterialID = 2 };
