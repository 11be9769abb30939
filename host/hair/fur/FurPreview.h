// FurPreview: the hairs the fur object shows in the viewports, world-space
// polylines cached for one time (cachedTime, the host's negative infinity
// when invalid: at construction and after every parameter change) with the
// box that holds them. The object owns its preview; the host's main thread
// builds, draws and reads it.
//
// updatePreview brings the preview up to date at t (force: also when the
// time is the cached one or automatic update is off): at most
// `viewport_maxHairs` hairs, hair 0 of faces spread evenly over the source
// mesh's face list, grown by the renderer's fur generator through a
// TempHairGen over the object's parameters at t, so that each is the hair
// the render grows on that face without level of detail. Switched off it
// frees the hairs (the box keeps its last value); an empty source leaves
// the cache as it was, so the next display tries again.
#pragma once
#include "host/hair/fur/FurHairAnswers.h"
#include "platform/host/sdk/Box3.h"
#include "platform/host/sdk/Interval.h"
#include "platform/host/sdk/Point3.h"

#include <vector>

class GraphicsWindow;
class TeskFur;
class TempHairGen;

struct PreviewHair {
  std::vector<Point3> points;  // root first
};

struct FurPreview {
  int hairCount = 0;
  std::vector<PreviewHair> hairs;
  TimeValue cachedTime = TIME_NegInfinity;
  Box3 box;

  void invalidate() { cachedTime = TIME_NegInfinity; }
  void freeHairs() {
    hairs.clear();
    hairCount = 0;
  }
  // Each hair in use, from the last to the first, as segments from its tip
  // back to its root, in the window's current transform.
  void draw(GraphicsWindow& gw) const;
  // Grows the hairs on the generator's mesh: of its F faces, face i gets a
  // try when floor(b i / F) changes at i + 1 (b = min(F, maxHairs)); a hair
  // the generator culls leaves its record to the next face tried.
  void build(TempHairGen& generator, int maxHairs);
};

// The fur generator's answers for the preview: the object's parameters
// read at one time and its maps brought up to date there, on the source
// mesh of that time; no level of detail. Lives for one build.
class TempHairGen : public FurHairAnswers {
public:
  TempHairGen(const TeskFur& fur, TimeValue t, const TUtils::StaticTransformedMesh& mesh);
  // Hair `hair` of face f (corners P, unit normals N) into `knots`
  // (getKnotCount() of them): 1, or 0 for a culled hair.
  int generateHair(int f, int hair, const Vector P[3], const Vector N[3], Vector* knots);
};

void updatePreview(TeskFur& fur, TimeValue t, bool force);
