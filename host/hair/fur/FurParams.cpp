/*
 * Reads the fur object's two parameter blocks at one time into a plain record, so that hair growth
 * works from the copy. A missing block leaves its fields of the record as the caller had them. The
 * reference areas are lent, not copied.
 */
#include "host/hair/fur/TeskFur.h"

namespace {

// The block's map when its switch is on at t.
Texmap* switchedMap(IParamBlock2* pb, ParamID on, ParamID map, TimeValue t) {
  // The record carries no switches, so a map that is assigned but switched off has to come back
  // null.
  return pb->GetInt(on, t) ? pb->GetTexmap(map, t) : nullptr;
}

}  // namespace

void TeskFur::readFurParams(FurParams& r, TimeValue t) const {
  if (IParamBlock2* pb = paramsBlock) {
    r.numKnots = pb->GetInt(fp_numKnots, t);
    r.lodOn = pb->GetInt(fp_lod_on, t);
    r.thickness = pb->GetFloat(fp_thickness, t);
    // The single gravity value acts along z; x and y are cleared so that a reused record keeps no
    // old direction.
    r.gravity[0] = r.gravity[1] = 0;
    r.gravity[2] = pb->GetFloat(fp_gravity, t);
    r.length = pb->GetFloat(fp_length, t);
    r.bend = pb->GetFloat(fp_bend, t);
    r.taper = pb->GetFloat(fp_taper, t);
    r.lodStartDistance = pb->GetFloat(fp_lod_startDistance, t);
    r.lodRate = pb->GetFloat(fp_lod_rate, t);
    r.distribution = pb->GetInt(fp_distribution, t);
    r.perFace = pb->GetInt(fp_perFace, t);
    r.perArea = pb->GetFloat(fp_perArea, t);
    r.lengthVar = pb->GetFloat(fp_lengthVar, t);
    r.thicknessVar = pb->GetFloat(fp_thicknessVar, t);
    r.gravityVar = pb->GetFloat(fp_gravityVar, t);
    r.directionVar = pb->GetFloat(fp_directionVar, t);
    r.flatNormals = pb->GetInt(fp_flatNormals, t);
    r.placement = pb->GetInt(fp_placement, t);
    // Material ID 3 becomes 2, the numbering that candidateFaces compares with getFaceMtlIndex.
    r.materialIndex = pb->GetInt(fp_materialID, t) - 1;
  }
  // The count travels with the pointer because candidateFaces uses it to bound its index into the
  // areas.
  r.referenceFaceCount = referenceFaceCount;
  r.referenceAreas = referenceAreas.get();
  if (IParamBlock2* pb = mapsBlock) {
    r.lengthMap = switchedMap(pb, fp_map_length_on, fp_map_length, t);
    r.baseMapChannel = pb->GetInt(fp_map_base_chan, t);
    r.directionMap = switchedMap(pb, fp_map_direction_on, fp_map_direction, t);
    r.initialDirectionMap = switchedMap(pb, fp_map_initialDirection_on, fp_map_initialDirection, t);
    r.bendMap = switchedMap(pb, fp_map_bend_on, fp_map_bend, t);
    r.gravityMap = switchedMap(pb, fp_map_gravity_on, fp_map_gravity, t);
    r.densityMap = switchedMap(pb, fp_map_density_on, fp_map_density, t);
    r.thicknessMap = switchedMap(pb, fp_map_thickness_on, fp_map_thickness, t);
  }
}
