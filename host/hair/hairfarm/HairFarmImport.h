// The Hair Farm half of the Hair Farm bridge: importHairFarmHair fills a
// strand record from one hair object (the geometry object's hairIndex) of
// an evaluated Hair Farm object at one time, through the Hair Farm
// interface: vertex counts (one shared, or one per strand with its first
// vertex; a strand of fewer than two vertices stored with count 0), the
// world points of every segment's start and of the last segment's end,
// their widths, and per texture channel the strand's (u, v) with Hair
// Farm's w at each vertex; then the side vectors. Counts the interface
// answers are bounded (maxHairFarmVertices vertices a record,
// maxHairFarmChannels channels), with one warning naming the node and the
// bound used. Render thread.
#pragma once
#include "host/hair/bridge/HairBridgeInstance.h"
#include "platform/host/sdk/HairFarmHair.h"

class TeskHairFarmGeom;

namespace TUtils {

// The most vertices one hair object's record holds; strands past them are
// stored empty.
constexpr int maxHairFarmVertices = 1 << 22;
// The most texture channels a record keeps (the host's map channels 0 to 99).
constexpr int maxHairFarmChannels = 100;

// Fills `record` (cleared first) from the hair object geom->hairIndex of
// `hair` at t, its points placed with instance.importTM; 1.
int importHairFarmHair(HairBridgeInstance& instance, hairfarm::HairFarmInterface& hair, HairStrandData& record,
                       TimeValue t);

// The kit's import routine: 0 when `evaluated` offers no Hair Farm
// interface (the record stays cleared), else importHairFarmHair.
int importHairFarmObject(HairBridgeInstance& instance, Object* evaluated, HairBridgeGeom* geom,
                         HairStrandData& record, TimeValue t);

}  // namespace TUtils
