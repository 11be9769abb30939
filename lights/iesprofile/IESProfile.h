// One measured luminaire distribution read from an IES LM-63 photometric
// file: the angle and candela tables, the symmetry marks that say which part
// of the sphere the table covers, the luminous opening (emitter shape and
// dimensions) and the total luminous flux. The system's one reader of IES
// files: the IES lights and the host's IES light link it.
//
// Fields (a new or cleared profile: type 2, no tables, flux 0, no override):
//   photometricType         1 type C, 2 type B, 3 type A, as in the file
//   nH, horizontalAngles    horizontal angles in degrees, ascending as the file gives them
//   nV, verticalAngles      vertical angles in degrees
//   candelas                nH*nV values, horizontal index i and vertical j at i*nV + j,
//                           already times the candela multiplier and the ballast factor;
//                           null in an empty profile (every lookup answers 1)
//   mirrorHalf, mirrorQuarter  the symmetry marks the horizontal range implies
//   horizontalOffset        90 for a type C profile over 90..270 degrees, else 0
//   horizontalScale         1
//   lastHorizontalAngle, firstHorizontalAngle  copies of the table's ends
//   totalFlux               lumens: lamps x lumens per lamp, or integrated from the table
//   shape, width, length, height  emitter code 0..10 and its dimensions in the file's
//                           unit (negative values mean rounded shapes, as in LM-63)
//   overrideShape, override*  the emitter override of the next read (-1: the file's), metres
//   units                   1 feet, 2 metres
//
// Ownership: the profile owns its tables. Threads: load() on one thread; the
// lookups, sampleShapePoint and getTotalFlux from any number of threads
// afterwards, without locks. analyseBeam uses only local state.
#pragma once
#include "framework/base/Vector.h"
#include "shading/brdflib/ErrorReport.h"

#include <cstdint>
#include <memory>

namespace TUtils {

// Lookup modes of getIntensity.
enum IESInterpolation { iesLowerSample = 0, iesBilinear = 1, iesSmooth = 2 };

class IESProfile {
public:
  // Limits a file's counts must keep; a file beyond them is malformed.
  static constexpr int maxAngleCount = 100000;
  static constexpr long long maxCandelaCount = 10000000;
  // The largest file the counts above allow, each number in 40 characters, with 1 MiB of keyword lines.
  static constexpr uint64_t maxFileBytes = uint64_t(maxCandelaCount + 2 * maxAngleCount) * 40 + (1u << 20);

  IESProfile() = default;
  IESProfile(const IESProfile&) = delete;
  IESProfile& operator=(const IESProfile&) = delete;

  // Frees the tables and returns to the empty profile; the override stays.
  void clear();
  // The emitter override of the next read: shape 0..10 with its dimensions in
  // metres; any other shape means none.
  void setShapeOverride(int shape, float width, float length, float height, float diameter);

  // Reads `path`. Null on success; else one report (code -1) whose message
  // names the file, and the profile is left without a candela table. The
  // reader's numbers do not depend on the process's locale, so load switches
  // none (render threads may be running) and is readFile itself. A file
  // without lumens gets its flux integrated over 10^6 directions unless
  // `flux` is fileFluxOnly (the fuzz target's cheap path: 0 then).
  enum FluxSource { integrateMissingFlux, fileFluxOnly };
  ErrorReport* readFile(const char* path, FluxSource flux = integrateMissingFlux);
  ErrorReport* load(const char* path) { return readFile(path); }

  // The intensity towards unit direction `dir` of the light's frame, over pi,
  // never negative; 1 for an empty profile. With lowerHemisphereOnly a type C
  // profile answers 0 above the horizon (z > 0).
  float getIntensity(const Vector& dir, int mode, bool lowerHemisphereOnly) const;
  // A point on the emitter for u, v in [0, 1), in the light's frame, in scene
  // units (metersScale metres each).
  Vector sampleShapePoint(float u, float v, float metersScale) const;
  float getTotalFlux() const { return totalFlux; }
  // The emitter in metres: its shape code, and width, length and height
  // (the stored values times 0.3048 in a file of feet).
  int getShape(float& widthMetres, float& lengthMetres, float& heightMetres) const;
  // Stores an emitter given in metres (in feet for a file of feet) and sets
  // the shape code from the signs of the three, as the reader classifies a
  // file's dimensions. The tables stay as they are.
  void setShape(float widthMetres, float lengthMetres, float heightMetres);
  // 4 pi times the mean intensity, integrated over 10^6 directions.
  float computeFlux() const;
  // The cone about -z holding the directions whose intensity above the
  // floor exceeds `fraction` of the largest; writes the energy ratio (all
  // over in-cone) and the floor (smallest positive intensity); returns the
  // full cone angle in radians. A profile with nothing above its floor
  // answers the whole sphere: 2 pi, ratio 1, floor 0.
  float analyseBeam(float fraction, float& ratio, float& floor) const;
  // Allocates `buffer` (framework allocator; `byteSize` its size) with room
  // for `offset` words of the caller before the profile, and writes the
  // profile at float index `offset`.
  void writeRealtimeData(float*& buffer, int& byteSize, int offset) const;

  // The index of the entry of the n-value table at or below angle a (0 or
  // n - 1 outside it), by bisection; the lookups' search.
  static int bracket(const float* table, int n, float a);
  // The emitter shape derived from the signs of width, length and height.
  static int deduceShape(float w, float l, float h);

  bool hasCandelas() const { return candelas != nullptr; }
  float candela(int i, int j) const { return candelas[long(i) * nV + j]; }

  int photometricType = 2;
  int nH = 0;
  std::unique_ptr<float[]> horizontalAngles;
  int nV = 0;
  std::unique_ptr<float[]> verticalAngles;
  std::unique_ptr<float[]> candelas;
  unsigned char mirrorHalf = 0;
  unsigned char mirrorQuarter = 0;
  unsigned char reserved = 0;
  float horizontalOffset = 0;
  float horizontalScale = 1;
  float lastHorizontalAngle = 0;
  float firstHorizontalAngle = 0;
  float totalFlux = 0;
  int shape = 0;
  float width = 0, length = 0, height = 0;
  int overrideShape = -1;
  float overrideWidth = 0, overrideLength = 0, overrideHeight = 0, overrideDiameter = 0;
  int units = 2;

private:
  ErrorReport* parse(const char* path, FluxSource flux);
  float lookup(float h, float v, int mode) const;
  float lookupBilinear(int i, int j, float h, float v) const;
  float lookupSmooth(int i, int j, float h, float v) const;
  struct Neighbour {
    int index;
    float angle;
  };
  Neighbour successor(int k) const;
};

}  // namespace TUtils
