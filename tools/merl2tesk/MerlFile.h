// Measured BRDFs in the MERL binary layout, turned into the tiled bitmap the
// measured BRDF plug-in reads. The layout: three little-endian int32
// dimensions (half angle, difference angle, difference azimuth), then three
// planes (red, green, blue) of dims[0] x dims[1] x dims[2] doubles, the
// difference azimuth fastest. The half angle is stored square-root mapped
// (cell sqrt(thetaH / (pi/2)) x dims[0]), the difference angle linearly over
// [0, pi/2), the difference azimuth linearly over [0, pi) (reciprocity
// gives the rest); the planes are scaled by 1500, 1500 / 1.15 and
// 1500 / 1.66, and negative values mark cells that were not measured.
//
// A plain value and free functions; nothing is shared.
#pragma once
#include "platform/imagefile/ImageFile.h"

#include <cstddef>
#include <string>
#include <vector>

namespace TUtils {

struct MerlBRDF {
  int halfThetaCells = 0, diffThetaCells = 0, diffPhiCells = 0;
  std::vector<double> values;  // 3 planes, as stored

  size_t cellCount() const { return size_t(halfThetaCells) * size_t(diffThetaCells) * size_t(diffPhiCells); }
  // The BRDF of a channel at the angles, unscaled; unmeasured cells give 0.
  double lookup(int channel, double thetaH, double thetaD, double phiD) const;
};

// The MERL scale of each plane: stored value x scale = BRDF.
extern const double merlChannelScale[3];

// Parses a file's bytes. The header must give positive dimensions whose
// samples the rest of the file holds exactly; otherwise false and a message
// naming `name`.
bool parseMerl(const unsigned char* bytes, size_t size, const std::string& name, MerlBRDF& out, std::string& error);
bool readMerl(const std::string& path, MerlBRDF& out, std::string& error);

// The tiled bitmap: diffThetaCells tile columns of halfThetaCells pixels
// over thetaH in [0, pi/2] (linear), one tile row of diffPhiCells pixels
// over |phiD| in [0, pi]; each pixel the BRDF at its centre.
Image merlToTiles(const MerlBRDF& brdf);

}  // namespace TUtils
