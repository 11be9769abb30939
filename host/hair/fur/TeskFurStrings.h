// The library's string table (its string resources, registered under its
// module at load) and furString, which loads one as the host does: into one
// static 256-byte buffer that the next load overwrites. Main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/WindowTypes.h"

enum TeskFurString : int {
  ids_LibDescription = 1,
  ids_Parameters = 2,
  ids_sourceNode = 3,
  ids_numKnots = 4,
  ids_numSides = 5,
  ids_radius = 6,
  ids_gravity = 7,
  ids_length = 8,
  ids_lengthVar = 9,
  ids_distribution = 10,
  ids_perFace = 11,
  ids_perArea = 12,
  ids_thicknessVar = 13,
  ids_gravityVar = 14,
  ids_directionVar = 15,
  ids_placement = 16,
  ids_materialID = 17,
  ids_referenceFrame = 18,
  ids_generateWcoord = 19,
  ids_wChannel = 20,
  ids_flatNormals = 21,
  ids_Maps = 22,
  ids_map_length_on = 23,
  ids_map_length = 24,
  ids_map_direction_on = 25,
  ids_map_direction = 26,
  ids_map_bend_on = 27,
  ids_map_bend = 28,
  ids_bend = 29,
  ids_map_gravity_on = 30,
  ids_map_gravity = 31,
  ids_map_base_chan = 32,
  ids_map_density_on = 33,
  ids_map_density = 34,
  ids_map_thickness_on = 35,
  ids_map_thickness = 36,
  ids_Viewport_display = 37,
  ids_viewport_preview = 38,
  ids_viewport_maxHairs = 39,
  ids_viewport_autoUpdate = 40,
  ids_map_initialDirection_on = 41,
  ids_map_initialDirection = 42,
  ids_taper = 43,
  ids_Icon_Text = 44,
  ids_lod_on = 45,
  ids_lod_startDistance = 46,
  ids_lod_rate = 47,
};

// Registers the table under `module` (once, at load).
void registerFurStrings(HINSTANCE module);

// String `id` in the shared buffer (valid until the next load), or null
// when the library's module handle is not yet known or it has no such string.
const char* furString(int id);
