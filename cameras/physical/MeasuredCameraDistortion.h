// MeasuredCameraDistortion: the lens-file distortion of the physical camera.
//
// A six-parameter radial model with an anamorphic term maps a point (x, y)
// in normalised image coordinates (origin at the image centre, unit = half
// the image diagonal) to
//   x' = x (k0 + k1 (x^2 + (1 + lambda_x) y^2) + k2 r^4)
//   y' = y (k0 + squeeze (k1 (x^2 + (1 + lambda_y) y^2) + k2 r^4)),  r^4 = (x^2 + y^2)^2.
// The parameters come from a lens file: a .trlens profile (calibrated sets
// per focal length, read by loadDistortionProfile; the camera picks or
// interpolates the set of its focal length with selectFocalLength) or a
// LensProfile measurement (grid points where they appear on a photo beside
// where they belong, read by readLensProfile and fitted by fit, a fixed
// Nelder-Mead run started from the current parameters).
//
// Failures come back as an ErrorReport (the caller logs and releases it)
// and leave `params` as they were. Every reader closes its file on every
// path.
//
// Threads: init, the readers, setImageSize, selectFocalLength and fit run in
// the camera's frame preparation, one thread at a time; distortPixel and
// distortPoint only read and may be called from every render thread.
#pragma once
#include "framework/base/Table.h"

namespace TUtils {

struct ErrorReport;

// One parameter set, in file order: k0, k1, k2, squeeze, lambda_x, lambda_y.
struct LensModelParams {
  static constexpr int count = 6;
  double values[count] = {1, 0, 0, 1, 0, 0};  // the identity
};

// One calibration photo of a .trlens file.
struct LensProfileEntry {
  LensModelParams params;
  char photoFile[260] = {};  // at most 259 characters
  float focalLength = 0;     // millimetres
  int flags = 0;             // bit 0: takes part in interpolation between focal lengths
};
constexpr int lensEntryInterpolates = 1;

// One measured grid point: its grid column and row (0 at the centre), where
// it appears on the photo and where it belongs.
struct LensProfilePoint {
  int gridX = 0, gridY = 0;
  double screen[2] = {0, 0};
  double expected[2] = {0, 0};
};

// The model's mapping of normalised coordinates (x, y) with `set`.
void applyLensModel(const LensModelParams& set, double x, double y, double out[2]);

// Reads a .trlens profile into `table` (emptied first; entries read before a
// failure stay). Null on success, else a report of "TUtils::loadDistortionProfile".
ErrorReport* loadDistortionProfile(const char* path, Table<LensProfileEntry>& table);

class MeasuredCameraDistortion {
public:
  MeasuredCameraDistortion();
  ~MeasuredCameraDistortion();
  MeasuredCameraDistortion(const MeasuredCameraDistortion&) = delete;
  MeasuredCameraDistortion& operator=(const MeasuredCameraDistortion&) = delete;

  // Loads a lens file, told apart by its first line ("version..." is a
  // .trlens profile, anything else a measurement, which is then fitted).
  ErrorReport* init(const char* path);
  void setImageSize(int width, int height);
  // params from the profile entry of focal length f (millimetres), or
  // interpolated between the interpolating entries around it.
  void selectFocalLength(float focalLengthMm);
  // Pixel to pixel through the model with `set`, about the image centre.
  void distortPixel(double out[2], const double in[2], const LensModelParams& set) const;
  // The model alone, on normalised coordinates.
  void distortPoint(double out[2], const double in[2], const LensModelParams& set) const;

  // Reads and normalises a LensProfile measurement into `points` (emptied
  // first) and sets the grid border fields. Null on success.
  ErrorReport* readLensProfile(const char* path, Table<LensProfilePoint>& points);
  // Fits params to the points (see LensProfileFit.cpp); always writes params.
  void fit(const Table<LensProfilePoint>& points);
  // The residual of one parameter set (sets params to it).
  double fitError(const Table<LensProfilePoint>& points, const LensModelParams& set);

  LensModelParams params;  // the current set
  // Grid columns and rows on the measurement's border (its Arry line); the
  // fit skips points on them. Without an Arry line in the last measurement
  // (hasGrid false) no point is skipped.
  int gridFirstX = 0, gridLastX = 0, gridFirstY = 0, gridLastY = 0;
  bool hasGrid = false;
  float radius = 0;     // half the image diagonal in pixels
  float invRadius = 0;  // 1 / radius
  double centerX = 0, centerY = 0;  // the image centre in pixels
  bool verbose = false;  // diagnostic lines on standard output
  Table<LensProfileEntry> profile{100};  // the entries of the last .trlens file read
};

}  // namespace TUtils
