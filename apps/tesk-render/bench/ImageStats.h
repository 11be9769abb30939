// What bench_render reads off its images: their means, and how far two
// renders' regions lie apart in units of the renders' own noise.
#pragma once
#include "platform/imagefile/ImageFile.h"

#include <string>

namespace TUtils {

struct Means {
  double c[3] = {0, 0, 0};
};

Means meansOf(const Image& image);
// Reads an OpenEXR file; false after printing why not.
bool readImageFile(const std::string& path, Image& image);

// The region of `a` and `b` (renders with independent seeds) whose means lie
// furthest apart, in units of the standard deviation such a difference has:
// the root of the sum of the squared pixel differences between `a` and
// `mate` (a third render, of a's kind, with another independent seed) over
// the region's pixel count. The pixels' grey (the mean of R, G and B) counts.
struct RegionDeviation {
  double worst = 0;  // noise units
  int x = 0, y = 0;  // the worst region's top left pixel
  int regions = 0;
};
RegionDeviation worstRegion(const Image& a, const Image& b, const Image& mate, int size);
// The deviation (noise units) that chance alone passes once among `regions`
// regions: where the normal distribution's two tails hold 1 / regions.
double chanceWorst(int regions);

// The largest difference of two images' channel means, absolute or relative to b's.
double largestMeanDifference(const Means& a, const Means& b, bool relative);

}  // namespace TUtils
