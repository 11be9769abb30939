// The sample tree of a fast SSS2 material: the irradiance samples of the
// material's pre-pass map (or of a loaded file) in a bounding-volume tree
// whose nodes keep the weighted position and irradiance sums of their
// samples, so that the multiple-scattering look-up sums distant groups as
// one dipole term and opens near ones.
//
// Build: the cell of a node splits at its midpoint on the longest edge;
// samples at or below the split go left. A side left empty takes one sample
// from the other. A range whose samples all lie at one point is one leaf
// with the sums of all of them, and the build and the query keep their own
// stacks, so no set of samples (10^5 at one position included) exhausts
// the thread's stack.
//
// Ownership: nodes come from a block list (1000 a block), freed as a whole
// at the next build or with the map. Threads: build while nothing shades;
// query from any shading thread, reading only.
#pragma once
#include "framework/SequenceBlockList.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskIrradianceMap.h"
#include "shading/sss/SSS2Params.h"

#include <vector>

namespace TUtils {

struct IlluminationNode {
  Vector weightedPosition;  // sum of w * p
  Color irradiance;         // sum of E
  IlluminationNode* left = nullptr;
  IlluminationNode* right = nullptr;  // both null in a leaf
  Vector boxMin, boxMax;    // the node's cell
  int count = 0;
  float weight = 0;         // sum of w = (E.r + E.g + E.b) / 3 + 0.001
};

class IlluminationMap : public EnumIrradianceSamplesCallback {
public:
  // Takes a sample of the map being enumerated; answers 1.
  int addSample(IrradianceMapSample* sample) override;
  // The tree of the map's samples, with the error threshold 1 / accuracy
  // (an accuracy that is not above 0 is taken as 1).
  void build(DefaultIrradianceMap& map, float interpolationAccuracy);
  void clear();
  // Adds the dipole terms of the tree at `p` to `irradiance` and, weighted
  // by the sample counts, to `normaliser` (summed in double, added once).
  void query(const Vector& p, Color& irradiance, Color& normaliser, const SSS2Dipole& dipole) const;

  const IlluminationNode* getRoot() const { return root; }
  int getSampleCount() const { return sampleCount; }
  float getThreshold() const { return threshold; }

private:
  SequenceBlockList<IlluminationNode> nodes{1000};
  IlluminationNode* root = nullptr;
  float threshold = 1;
  int sampleCount = 0;
  std::vector<const IrradianceMapSample*> samples;  // during a build only
};

}  // namespace TUtils
