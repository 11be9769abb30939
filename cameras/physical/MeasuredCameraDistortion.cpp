/*
 * Loads a lens calibration and moves points through a six-parameter model. init looks at the first
 * line: a version line fills the profile table, anything else is read as measurements and fitted
 * into params. After a table load params stays as it was until selectFocalLength copies or blends
 * an entry. distortPixel works in pixels with the centre and radius stored by setImageSize, while
 * distortPoint takes coordinates already relative to the centre in units of that radius.
 */
#include "cameras/physical/MeasuredCameraDistortion.h"

#include "cameras/physical/LensFileText.h"
#include "shading/brdflib/ErrorReport.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace TUtils {

void applyLensModel(const LensModelParams& set, double x, double y, double out[2]) {
  const double k0 = set.values[0], k1 = set.values[1], k2 = set.values[2];
  const double squeeze = set.values[3], lambdaX = set.values[4], lambdaY = set.values[5];
  const double x2 = x * x, y2 = y * y, r4 = (x2 + y2) * (x2 + y2);
  out[0] = x * (k0 + k1 * (x2 + (1 + lambdaX) * y2) + k2 * r4);
  out[1] = y * (k0 + squeeze * (k1 * (x2 + (1 + lambdaY) * y2) + k2 * r4));
}

MeasuredCameraDistortion::MeasuredCameraDistortion() = default;

MeasuredCameraDistortion::~MeasuredCameraDistortion() { profile.freeMem(); }

ErrorReport* MeasuredCameraDistortion::init(const char* path) {
  ErrorReport* report = nullptr;
  char first[LensTextFile::lineCapacity] = {};
  {
    // The inner block closes the file before a reader opens the path again.
    LensTextFile file(path);
    if (!file.isOpen()) {
      makeErrorReport(report, "TUtils::MeasuredCameraDistortion::init", -1, "Cannot open input file `%s': %s", path,
                      file.why());
      return report;
    }
    // An empty file has no version line and goes to readLensProfile, which reports the short read.
    if (!file.readLine(first)) first[0] = 0;
  }
  if (std::strncmp(first, "version", 7) == 0) return loadDistortionProfile(path, profile);
  Table<LensProfilePoint> points(100);
  report = readLensProfile(path, points);
  if (!report) fit(points);
  points.freeMem();
  return report;
}

// The unit is half the diagonal, as in readLensProfile. Width and height must not both be zero,
// since radius is a divisor.
void MeasuredCameraDistortion::setImageSize(int width, int height) {
  centerX = width * 0.5;
  centerY = height * 0.5;
  radius = float(std::sqrt(centerX * centerX + centerY * centerY));
  invRadius = 1.0f / radius;
}

void MeasuredCameraDistortion::selectFocalLength(float f) {
  // An exact match wins whatever its flags, and the first of several counts.
  for (int i = 0; i < profile.count(); i++)
    if (profile[i].focalLength == f) {
      params = profile[i].params;
      return;
    }
  const LensProfileEntry* lo = nullptr;
  const LensProfileEntry* hi = nullptr;
  for (int i = 0; i < profile.count(); i++) {
    const LensProfileEntry& e = profile[i];
    // Only flagged entries serve as neighbours; the strict comparisons keep lo below f and hi
    // above it, so the divisor below is positive.
    if (!(e.flags & lensEntryInterpolates)) continue;
    if (e.focalLength < f && (!lo || e.focalLength > lo->focalLength)) lo = &e;
    if (e.focalLength > f && (!hi || e.focalLength < hi->focalLength)) hi = &e;
  }
  if (lo && hi) {
    // Between 24 and 50, f = 37 gives w = 13 / 26 = 0.5, an even blend. Outside the range the
    // nearest flagged entry is taken unchanged, and with none params keeps its value.
    const float w = (f - lo->focalLength) / (hi->focalLength - lo->focalLength);
    for (int k = 0; k < LensModelParams::count; k++)
      params.values[k] = lo->params.values[k] * (1 - w) + hi->params.values[k] * w;
  } else if (lo || hi) {
    params = (lo ? lo : hi)->params;
  }
}

void MeasuredCameraDistortion::distortPixel(double out[2], const double in[2], const LensModelParams& set) const {
  const double g = (in[0] - centerX) * invRadius, h = (in[1] - centerY) * invRadius;
  double m[2];
  applyLensModel(set, g, h, m);
  out[0] = m[0] * radius + centerX;
  out[1] = m[1] * radius + centerY;
}

void MeasuredCameraDistortion::distortPoint(double out[2], const double in[2], const LensModelParams& set) const {
  applyLensModel(set, in[0], in[1], out);
}

namespace {

const char* skipSpace(const char* c) {
  while (std::isspace(static_cast<unsigned char>(*c))) c++;
  return c;
}

// "# Calibration photo #<number> <word>", a blank matching any run of white
// space (also none); the word on success.
bool matchPhotoLine(const char* line, char word[LensTextFile::lineCapacity]) {
  const char* c = line;
  for (const char* part : {"#", "Calibration", "photo", "#"}) {
    c = skipSpace(c);
    const size_t n = std::strlen(part);
    if (std::strncmp(c, part, n) != 0) return false;
    c += n;
  }
  c = skipSpace(c);
  if (*c == '+' || *c == '-') c++;
  if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  while (std::isdigit(static_cast<unsigned char>(*c))) c++;
  c = skipSpace(c);
  size_t n = 0;
  while (c[n] && !std::isspace(static_cast<unsigned char>(c[n]))) n++;
  if (n == 0) return false;
  // The word is part of a line of the same capacity, so it fits with its terminator.
  std::memcpy(word, c, n);
  word[n] = 0;
  return true;
}

// The value text of a key line "<key>=...", or null when the line is not one.
const char* keyValue(const char* line, const char* key) {
  const size_t n = std::strlen(key);
  // The equals sign must follow the key at once, so k1 does not match a longer key or one with a
  // blank before the sign.
  return std::strncmp(line, key, n) == 0 && line[n] == '=' ? line + n + 1 : nullptr;
}

// "version <major>.<minor>": how many of the two numbers were read.
int readVersion(const char* line, int& major, int& minor) {
  if (std::strncmp(line, "version", 7) != 0) return 0;
  const char* c = line + 7;
  int read = 0;
  for (int* target : {&major, &minor}) {
    if (read == 1) {
      if (*c != '.') return read;
      c++;
    }
    c = skipSpace(c);
    char* end = nullptr;
    // strtol sets errno only on failure, so an old value must be cleared first.
    errno = 0;
    const long v = std::strtol(c, &end, 10);
    if (end == c || errno == ERANGE || v < INT_MIN || v > INT_MAX) return read;
    *target = int(v);
    c = end;
    read++;
  }
  return read;
}

}  // namespace

ErrorReport* loadDistortionProfile(const char* path, Table<LensProfileEntry>& table) {
  static const char* const source = "TUtils::loadDistortionProfile";
  static const char* const paramKeys[LensModelParams::count] = {"k0", "k1", "k2", "squeeze", "lambda_x", "lambda_y"};
  ErrorReport* report = nullptr;
  // Emptied before the file is opened, so a failed load does not keep old entries.
  table.setCount(0);
  LensTextFile file(path);
  if (!file.isOpen()) {
    makeErrorReport(report, source, 101, "Cannot open lens file `%s': %s", path, file.why());
    return report;
  }
  char line[LensTextFile::lineCapacity];
  char word[LensTextFile::lineCapacity];
  LensProfileEntry* current = nullptr;
  for (int n = 0; file.readLine(line); n++) {
    if (n == 0) {
      int major = 42, minor = 5;
      if (readVersion(line, major, minor) != 2 || major > 0) {
        file.close();
        makeErrorReport(report, source, 102, "Unsupported .trlens file format - it is version %d.%d, expected %d.x",
                        major, minor, 0);
        return report;
      }
      continue;
    }
    if (matchPhotoLine(line, word)) {
      if (std::strcmp(word, "begin") == 0) {
        table.append(LensProfileEntry{});
        // Taken after the append so that it points at the new entry; lines outside begin and end
        // are skipped.
        current = &table[table.count() - 1];
      } else if (std::strcmp(word, "end") == 0) {
        current = nullptr;
      }
      continue;
    }
    if (!current) continue;
    if (const char* text = keyValue(line, "calibrationPhotoFile")) {
      // A longer name is cut to leave room for the terminator.
      const size_t n = strnlen(text, sizeof(current->photoFile) - 1);
      std::memcpy(current->photoFile, text, n);
      current->photoFile[n] = 0;
      continue;
    }
    double* target = nullptr;
    const char* text = nullptr;
    for (int k = 0; k < LensModelParams::count && !text; k++)
      if ((text = keyValue(line, paramKeys[k]))) target = &current->params.values[k];
    const bool isFocal = !text && (text = keyValue(line, "focalLength"));
    const bool isFlags = !text && (text = keyValue(line, "flags"));
    if (!text) continue;
    double v = 0;
    int flags = 0;
    // A focal length beyond FLT_MAX is refused because it is stored as float; flags lose their
    // fraction and must fit an int.
    if (!parseProfileNumber(text, v) || (isFlags && !truncateToInt(v, flags)) ||
        (isFocal && !(std::fabs(v) <= FLT_MAX))) {
      file.close();
      makeErrorReport(report, source, 103, "Bad format on line %d", n);
      return report;
    }
    if (target) *target = v;
    else if (isFocal) current->focalLength = float(v);
    else current->flags = flags;
  }
  return nullptr;
}

}  // namespace TUtils
