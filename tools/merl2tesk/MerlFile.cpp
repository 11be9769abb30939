/*
 * Loads a measured BRDF table and resamples it into an image. readMerl reads the whole file under
 * a size limit and hands the bytes to parseMerl, which checks the header against the length before
 * it allocates the table; merlToTiles then calls lookup for each pixel and colour channel. Later
 * steps rely on that check, since lookup indexes the values without testing bounds.
 */
#include "tools/merl2tesk/MerlFile.h"

#include "framework/base/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace TUtils {

const double merlChannelScale[3] = {1.0 / 1500, 1.15 / 1500, 1.66 / 1500};

namespace {

constexpr size_t headerBytes = 3 * sizeof(int32_t);
constexpr double halfPi = M_PI / 2;

int cellOf(double t, int n) {
  // The negated test sends NaN to cell 0 too, before the int conversion, and the upper end belongs
  // to the last cell: with n = 90, t = 90 gives 89.
  if (!(t > 0)) return 0;
  return t >= n - 1 ? n - 1 : int(t);
}

// Prints through double because a claimed size can exceed 64 bits.
std::string wholeNumber(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", v);
  return text;
}

int32_t readInt32(const unsigned char* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

double MerlBRDF::lookup(int channel, double thetaH, double thetaD, double phiD) const {
  // With 90 cells, an eighth of pi gives sqrt(0.25) * 90 = 45.
  const int ih = cellOf(std::sqrt(std::max(0.0, thetaH) / halfPi) * halfThetaCells, halfThetaCells);
  const int id = cellOf(thetaD / halfPi * diffThetaCells, diffThetaCells);
  double p = std::fmod(phiD, M_PI);
  // fmod keeps the sign, so -0.1 pi becomes 0.9 pi; should rounding give pi itself, cellOf picks
  // the last cell.
  if (p < 0) p += M_PI;
  const int ip = cellOf(p / M_PI * diffPhiCells, diffPhiCells);
  const size_t i = (size_t(ih) * diffThetaCells + size_t(id)) * diffPhiCells + size_t(ip);
  const double v = values[size_t(channel) * cellCount() + i] * merlChannelScale[channel];
  return v > 0 ? v : 0;
}

bool parseMerl(const unsigned char* bytes, size_t size, const std::string& name, MerlBRDF& out, std::string& error) {
  // Emptied first, so a refused file leaves no samples of an earlier one.
  out = MerlBRDF();
  // Must precede the unsigned subtraction of headerBytes below.
  if (size < headerBytes) {
    error = name + ": not a MERL BRDF file (" + std::to_string(size) + " bytes, shorter than the header)";
    return false;
  }
  const int32_t d[3] = {readInt32(bytes), readInt32(bytes + 4), readInt32(bytes + 8)};
  if (d[0] <= 0 || d[1] <= 0 || d[2] <= 0) {
    error = name + ": the header's dimensions " + std::to_string(d[0]) + " x " + std::to_string(d[1]) + " x " +
            std::to_string(d[2]) + " are not all positive";
    return false;
  }
  // Each factor is below 2^31: the claim is compared as a double (exact up
  // to 2^53, far past any file) before any size_t product is formed.
  const double claimed = 3.0 * sizeof(double) * double(d[0]) * double(d[1]) * double(d[2]);
  // Dimensions 2 x 2 x 2 claim 3 * 8 * 8 = 192 bytes; one sample more or less is refused.
  if (claimed != double(size - headerBytes)) {
    error = name + ": the header's dimensions " + std::to_string(d[0]) + " x " + std::to_string(d[1]) + " x " +
            std::to_string(d[2]) + " need " + wholeNumber(claimed) + " bytes of samples, the file holds " +
            std::to_string(size - headerBytes);
    return false;
  }
  out.halfThetaCells = d[0];
  out.diffThetaCells = d[1];
  out.diffPhiCells = d[2];
  // The claim matched a real length, so this product cannot overflow.
  out.values.resize(3 * out.cellCount());
  // Copied bytewise because the samples start at byte 12, which need not be aligned for a double.
  std::memcpy(out.values.data(), bytes + headerBytes, out.values.size() * sizeof(double));
  return true;
}

bool readMerl(const std::string& path, MerlBRDF& out, std::string& error) {
  // The measured tables are 90 x 90 x 180 cells (35 MB); a file larger than
  // this bound is no table worth converting.
  constexpr uint64_t maxMerlFileBytes = uint64_t(1) << 30;
  std::string bytes, why;
  if (!TUtils::readRegularFile(path.c_str(), maxMerlFileBytes, "a MERL table", bytes, why)) {
    error = path + ": the file " + TUtils::fileReasonPredicate(why);
    return false;
  }
  return parseMerl(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), path, out, error);
}

Image merlToTiles(const MerlBRDF& brdf) {
  const int th = brdf.halfThetaCells, td = brdf.diffThetaCells, pd = brdf.diffPhiCells;
  Image image(td * th, pd);
  for (int j = 0; j < pd; j++)
    for (int i = 0; i < td; i++)
      for (int x = 0; x < th; x++) {
        // Pixel centres are linear in the half angle but the stored cells are not: with th = 4, x
        // = 2 lies at 0.625 of pi / 2 and reads cell int(sqrt(0.625) * 4) = 3.
        const double thetaH = (x + 0.5) / th * halfPi, thetaD = (i + 0.5) / td * halfPi, phiD = (j + 0.5) / pd * M_PI;
        float* p = image.pixel(i * th + x, j);
        for (int c = 0; c < 3; c++) p[c] = float(brdf.lookup(c, thetaH, thetaD, phiD));
        p[3] = 1;
      }
  return image;
}

}  // namespace TUtils
