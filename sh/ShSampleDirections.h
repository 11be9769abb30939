// The stratified random sample directions of the bake and the relight:
// S rows (azimuth) by C columns (height), C = S for the full sphere and S/2
// (rounded toward zero) for the upper hemisphere y >= 0, one direction drawn
// in each stratum from the C library's rand(), which is never seeded here.
// One thread (rand() is the process's).
#pragma once
#include "framework/base/Table.h"
#include "framework/base/Vector.h"

namespace TUtils {

// The number of directions makeSampleDirections makes for S: S*S, or
// S*(S/2) when hemispherical; 0 for S <= 0; -1 when it exceeds an int.
long long sampleDirectionCount(int subdivs, bool hemispherical);

// Fills `directions` with the S*C unit directions, direction (i, j) at
// i*C + j; false (the table emptied) when the count is -1 above or the table
// cannot grow to it.
bool makeSampleDirections(int subdivs, bool hemispherical, Table<Vector>& directions);

}  // namespace TUtils
