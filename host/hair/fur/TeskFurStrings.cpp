/*
 * Registers the library's texts as string resources of its module and loads them back one at a
 * time by id. registerFurStrings must have run before furString can find anything, and both must
 * mean the same module. Loaded strings pass through one static buffer, so two results cannot be
 * held side by side without copying the first.
 */
#include "host/hair/fur/TeskFurStrings.h"

#include "host/framework/HostLibrary.h"
#include "platform/host/sdk/HostResources.h"

namespace {

// The host's string loads share one buffer of this size.
constexpr int kStringBuffer = 256;

// The text points to a string literal, so a row owns nothing.
struct StringRow {
  int id;
  const char* text;
};

// Resource 39 keeps the text the library has always shipped.
const StringRow kStrings[] = {
    {ids_LibDescription, "Fur plug-in for Tesk"},
    {ids_Parameters, "Parameters"},
    {ids_sourceNode, "sourceNode"},
    {ids_numKnots, "numKnots"},
    {ids_numSides, "numSides"},
    {ids_radius, "radius"},
    {ids_gravity, "gravity"},
    {ids_length, "length"},
    {ids_lengthVar, "lengthVar"},
    {ids_distribution, "distribution"},
    {ids_perFace, "perFace"},
    {ids_perArea, "perArea"},
    {ids_thicknessVar, "thicknessVar"},
    {ids_gravityVar, "gravityVar"},
    {ids_directionVar, "directionVar"},
    {ids_placement, "placement"},
    {ids_materialID, "materialID"},
    {ids_referenceFrame, "referenceFrame"},
    {ids_generateWcoord, "generateWcoord"},
    {ids_wChannel, "wChannel"},
    {ids_flatNormals, "flatNormals"},
    {ids_Maps, "Maps"},
    {ids_map_length_on, "map_length_on"},
    {ids_map_length, "map_length"},
    {ids_map_direction_on, "map_direction_on"},
    {ids_map_direction, "map_direction"},
    {ids_map_bend_on, "map_bend_on"},
    {ids_map_bend, "map_bend"},
    {ids_bend, "bend"},
    {ids_map_gravity_on, "map_gravity_on"},
    {ids_map_gravity, "map_gravity"},
    {ids_map_base_chan, "map_base_chan"},
    {ids_map_density_on, "map_density_on"},
    {ids_map_density, "map_density"},
    {ids_map_thickness_on, "map_thickness_on"},
    {ids_map_thickness, "map_thickness"},
    {ids_Viewport_display, "Viewport display"},
    {ids_viewport_preview, "viewport_preview"},
    {ids_viewport_maxHairs, "iewport_maxHairs"},
    {ids_viewport_autoUpdate, "viewport_autoUpdate"},
    {ids_map_initialDirection_on, "map_initialDirection_on"},
    {ids_map_initialDirection, "map_initialDirection"},
    {ids_taper, "taper"},
    {ids_Icon_Text, "Icon Text"},
    {ids_lod_on, "lod_on"},
    {ids_lod_startDistance, "lod_startDistance"},
    {ids_lod_rate, "lod_rate"},
};

char buffer[kStringBuffer];

}  // namespace

void registerFurStrings(HINSTANCE module) {
  // Each row carries its own id, so the order of the table does not matter.
  for (const StringRow& s : kStrings) hostRegisterStringResource(module, s.id, s.text);
}

const char* furString(int id) {
  const HINSTANCE module = hostkit::moduleHandle();
  // LoadStringA returns the number of characters copied, and 0 when there is no such string, which
  // becomes null here. Text longer than 255 characters is cut to leave room for the terminating
  // zero.
  if (!module || !LoadStringA(module, UINT(id), buffer, kStringBuffer)) return nullptr;
  return buffer;
}
