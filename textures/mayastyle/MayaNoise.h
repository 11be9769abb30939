// The Maya-style random table and lattice noises that the noise types of
// the Maya textures draw all their randomness from.
//
// Two fixed tables of mayaRandomTableSize floats, filled from fixed seeds
// of their own when the library loads: entries 0 to 65534 are pseudo-random
// multiples of 1e-6 in [-1, 1], the rest 0. One of them becomes
// mayaRandomTable while the library loads, before any plug-in exists: the
// old table when MAYA_RENDERER_OLD_RANDOM_TABLE holds a text whose atoi is
// not 0, else the default one. The variable is read at load only.
//
// The lattice noises read the first 32^3 (32^2) entries as the nodes of a
// lattice of 32 cells per unit, periodic with period 1, and take the
// uniform quadratic B-spline through the three nodes around the point
// along each axis: a weighted mean of 27 (9) nodes with non-negative
// weights, so the value lies in the nodes' range and is C1. A point with a
// coordinate that is not a finite float answers 0.
//
// Threads: everything here only reads once the library is loaded.
#pragma once

namespace TUtils {

inline constexpr int mayaRandomTableSize = 65600;
// mayaRandom reads entries 0 .. mayaRandomCount - 1.
inline constexpr int mayaRandomCount = 65535;
// Nodes along each axis of the lattice.
inline constexpr int mayaLatticeSize = 32;

// The active table (fixed while the library loads).
extern const float* mayaRandomTable;
const float* mayaDefaultRandomTable();
const float* mayaOldRandomTable();
// The table the variable's text chooses (null: the variable is not set).
const float* mayaRandomTableFor(const char* variable);

// The active table's entry |i| mod 65535.
double mayaRandom(int i);

// The lattice noises over the nodes of `table` (at least 32^3 or 32^2 floats).
float mayaLatticeNoise2D(const float* table, double x, double y);
float mayaLatticeNoise3D(const float* table, double x, double y, double z);

// The lattice noises over the active table.
inline float mayaNoise2D(double x, double y) { return mayaLatticeNoise2D(mayaRandomTable, x, y); }
inline float mayaNoise3D(double x, double y, double z) { return mayaLatticeNoise3D(mayaRandomTable, x, y, z); }

}  // namespace TUtils
