/*
 * Loads a photometric light file and answers from it the intensity in a direction, the total flux
 * and points on the luminous shape. readFile resets the profile and hands over to parse, which
 * fills the tables, the sizes and the mirror flags. getIntensity uses those flags to fold a
 * direction into the measured angles, and lookup interpolates between the bracketed table entries.
 * Flux integration goes back through getIntensity, so it can run only once tables and flags are
 * set. A shape override has to be given before the read that should use it.
 */
#include "lights/iesprofile/IESProfile.h"

#include "framework/base/RegularFile.h"
#include "lights/iesprofile/IESTextReader.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

namespace TUtils {

namespace {

constexpr float piSingle = 3.1415927f;
constexpr float twoPiSingle = 6.2831855f;
constexpr float degreesPerRadian = 57.2957763671875f;
// Sizes are stored in the file's own unit, so this factor applies wherever metres go in or come
// out while units is 1.
constexpr float metresPerFoot = 0.3048f;

const char* const formatError = "Error in IES profile format \"%s\"";

// The format must take exactly one %s, the path. readFile recognises a failure by the non-null
// report.
ErrorReport* failure(const char* format, const char* path) {
  ErrorReport* report = nullptr;
  makeErrorReport(report, nullptr, -1, format, path);
  return report;
}

ErrorReport* noPathFailure() {
  ErrorReport* report = nullptr;
  makeErrorReport(report, nullptr, -1, "No IES profile specified");
  return report;
}

// The format must take a %i and then a %s, because count and path are passed on in that order.
ErrorReport* countFailure(const char* format, int count, const char* path) {
  ErrorReport* report = nullptr;
  makeErrorReport(report, nullptr, -1, format, count, path);
  return report;
}


// Brings an angle into the range from 0 up to 360: -30 gives -30 + 360 = 330, and 360 gives 0.
float wrap360(float value) { return value - 360.0f * std::floor(value / 360.0f); }

// Rounding can push a unit vector's component just past 1, where acos and asin would return NaN.
float clampUnit(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

// One step of the smooth mode over four samples (x[0] = 0): a quadratic
// Bezier from sample 1 to sample 2 whose control point follows the outer
// samples' slopes, evaluated where its x equals the query.
float smoothStep(const float x[4], const float y[4], float query) {
  // Samples that nearly coincide leave no span to solve over. A query past the last vertical row
  // also ends here, since both middle rows are then the same, and so keeps that row's value.
  if (x[2] - x[1] < 1e-5f) return y[1];
  // a0 shortens both tangents to fit the middle span. With x = 0, 10, 20, 30 it is 10 / 40 = 0.25,
  // so px = 10 + 5 = 15 and qx = 20 - 5 = 15.
  const float a0 = (x[2] - x[1]) / (x[2] + (x[3] - x[1]));
  const float px = x[1] + a0 * x[2], py = y[1] + a0 * (y[2] - y[0]);
  const float qx = x[2] - a0 * (x[3] - x[1]), qy = y[2] - a0 * (y[3] - y[1]);
  // Along the curve x(t) = x[1] + 2bt + at*t, so the t that belongs to the query solves at*t + 2bt
  // + c = 0.
  const float a = x[1] + x[2] - px - qx;
  const float b = (px + qx) / 2 - x[1];
  const float c = x[1] - query;
  float t;
  // Evenly spaced samples make a zero, and dividing by it must be avoided. The equation is then
  // linear: query 15 in the example above has b = 5 and c = -5, so t = 2.5 / 5 = 0.5.
  if (std::fabs(a) > 1e-5f) {
    const float d = b * b - a * c;
    if (d < 0) return y[1];
    t = (std::sqrt(d) - b) / a;
  } else {
    if (std::fabs(b) <= 1e-5f) return y[1];
    t = -(c / 2) / b;
  }
  // Blending the two tangents equals a Bezier whose control value is the mean of py and qy. With y
  // = 0, 0, 1, 1 and t = 0.5, l0 is 0.125, l1 is 0.875 and the result 0.5.
  const float l0 = y[1] + t * (py - y[1]);
  const float l1 = qy + t * (y[2] - qy);
  return l0 + t * (l1 - l0);
}

}  // namespace

// Binary search for the last entry not above a, held to the table's ends; it needs n >= 1 and
// ascending angles. In 0, 45, 90 the value 50 gives index 1, and 100 gives 2.
int IESProfile::bracket(const float* table, int n, float a) {
  if (table[0] >= a) return 0;
  if (a >= table[n - 1]) return n - 1;
  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (a > table[mid]) lo = mid;
    else if (a < table[mid]) hi = mid;
    else return mid;
  }
  return lo;
}

// The shape override is left alone, so it also applies to later reads. Without candelas,
// getIntensity answers 1.
void IESProfile::clear() {
  horizontalAngles.reset();
  verticalAngles.reset();
  candelas.reset();
  photometricType = 2;
  nH = nV = 0;
  mirrorHalf = mirrorQuarter = reserved = 0;
  horizontalOffset = 0;
  horizontalScale = 1;
  lastHorizontalAngle = firstHorizontalAngle = 0;
  totalFlux = 0;
  shape = 0;
  width = length = height = 0;
  units = 2;
}

// Sizes are in metres and take effect at the next read. A code outside 0 to 10 turns the override
// off.
void IESProfile::setShapeOverride(int code, float w, float l, float h, float d) {
  overrideShape = (code >= 0 && code <= 10) ? code : -1;
  overrideWidth = w;
  overrideLength = l;
  overrideHeight = h;
  overrideDiameter = d;
}

// Only the signs matter, a negative size marking a round extent: (-0.2, 0, 0) is 2, a disc, and
// (-0.2, 0, 0.5) is 4, an upright cylinder. Sign patterns without a shape give 0. The codes must
// agree with the cases in sampleShapePoint.
int IESProfile::deduceShape(float w, float l, float h) {
  const int sw = (w > 0) - (w < 0), sl = (l > 0) - (l < 0), sh = (h > 0) - (h < 0);
  if (sw == 0) {
    if (sl == 0) return sh > 0 ? 1 : 0;
    if (sl < 0) return 0;
    return sh < 0 ? 5 : 1;
  }
  if (sw < 0) {
    if (sl == 0) return sh == 0 ? 2 : (sh < 0 ? 3 : 4);
    if (sl < 0) return 0;
    return sh < 0 ? 9 : 7;
  }
  if (sl >= 0) {
    if (sh >= 0) return 1;
    return sl == 0 ? 6 : 0;
  }
  return sh < 0 ? 10 : 8;
}

int IESProfile::getShape(float& w, float& l, float& h) const {
  const float k = units == 1 ? metresPerFoot : 1.0f;
  w = width * k;
  l = length * k;
  h = height * k;
  return shape;
}

// Takes metres, as getShape returns them. The scale is positive, so the stored signs still fit the
// shape deduced here.
void IESProfile::setShape(float w, float l, float h) {
  const float k = units == 1 ? metresPerFoot : 1.0f;
  width = w / k;
  length = l / k;
  height = h / k;
  shape = deduceShape(w, l, h);
}

ErrorReport* IESProfile::readFile(const char* path, FluxSource flux) {
  clear();
  // parse sets the type and sizes before it reaches the tables, so a bad file can stop it halfway.
  ErrorReport* report = parse(path, flux);
  if (report) {
    // Nothing of a failed read is used: the empty profile's answers, no flux.
    horizontalAngles.reset();
    verticalAngles.reset();
    candelas.reset();
    nH = nV = 0;
    totalFlux = 0;
  }
  return report;
}

ErrorReport* IESProfile::parse(const char* path, FluxSource flux) {
  if (!path) return noPathFailure();
  std::string bytes;
  std::string why;
  if (!readRegularFile(path, maxFileBytes, "an IES profile", bytes, why)) {
    ErrorReport* report = nullptr;
    makeErrorReport(report, nullptr, -1, "Cannot open IES profile \"%s\": %s", path, why.c_str());
    return report;
  }
  IESTextReader in(bytes);

  // Keyword lines come first; the photometric data begin after the TILT line.
  std::string_view line;
  bool found = false;
  while (in.nextLine(line)) {
    // A string_view need not end in a null, so the length is checked before five characters are
    // compared.
    if (line.size() >= 5 && strncasecmp(line.data(), "TILT=", 5) == 0) {
      found = true;
      break;
    }
  }
  if (!found) return failure("File \"%s\" does not contain photometric data", path);
  // Only the upper-case keyword carries a value; tilt data are skipped, never applied.
  if (line.substr(0, 5) == "TILT=") {
    // strchr also finds the null that ends its set, so the extra test keeps a null byte from
    // counting as a blank.
    size_t p = 5;
    while (p < line.size() && std::strchr(" \t\n\v\f\r", line[p]) && line[p]) p++;
    size_t e = p;
    while (e < line.size() && e - p < 19 && line[e] && !std::strchr(" \t\n\v\f\r", line[e])) e++;
    const std::string value(line.substr(p, e - p));
    if (strcasecmp(value.c_str(), "NONE") != 0 && strcasecmp(value.c_str(), "INCLUDE") == 0) {
      // These four lines stand before the lamp numbers and would otherwise be read as them.
      for (int k = 0; k < 4; k++)
        if (!in.nextLine(line)) return failure(formatError, path);
    }
  }

  int lamps = 0, type = 0, unitsType = 0;
  float lumensPerLamp = 0, multiplier = 0;
  int countV = 0, countH = 0;
  // The || chain reads the numbers in file order and stops at the first failure, so its operands
  // cannot be reordered.
  if (!in.nextInt(lamps) || !in.nextFloat(lumensPerLamp) || !in.nextFloat(multiplier) || !in.nextInt(countV) ||
      !in.nextInt(countH) || !in.nextInt(type) || !in.nextInt(unitsType) || !in.nextFloat(width) ||
      !in.nextFloat(length) || !in.nextFloat(height))
    return failure(formatError, path);
  photometricType = type;
  // The tables are allocated from these counts: they must be in range before anything else.
  if (countV < 1 || countV > maxAngleCount || countH < 1 || countH > maxAngleCount ||
      (long long)countV * countH > maxCandelaCount)
    return failure(formatError, path);

  if (overrideShape >= 0) {
    const float w = overrideWidth, l = overrideLength, h = overrideHeight, d = overrideDiameter;
    // For positive sizes, each case sets the signs that deduceShape maps to the same code, and
    // sampleShapePoint needs them for its radii: code 3 with d = 0.2 stores -0.2, 0, -0.2.
    switch (overrideShape) {
      case 0: width = 0, length = 0, height = 0; break;
      case 1: width = w, length = l, height = h; break;
      case 2: width = -d, length = 0, height = 0; break;
      case 3: width = -d, length = 0, height = -d; break;
      case 4: width = -d, length = 0, height = h; break;
      case 5: width = 0, length = l, height = -d; break;
      case 6: width = w, length = 0, height = -d; break;
      case 7: width = -w, length = l, height = h; break;
      case 8: width = w, length = -l, height = h; break;
      case 9: width = -w, length = l, height = -h; break;
      case 10: width = w, length = -l, height = -h; break;
    }
  }
  // A lone negative length also means a disc. Moved to the width, (0, -0.5, 0) becomes (-0.5, 0,
  // 0) and is deduced as 2 instead of 0.
  if (width == 0 && height == 0 && length < 0) {
    width = length;
    length = 0;
  }
  totalFlux = float(lamps) * lumensPerLamp;
  units = unitsType == 1 ? 1 : 2;
  if (overrideShape >= 0) {
    shape = overrideShape;
    // The override came in metres but the members hold feet here: 0.3048 is stored as 1, which
    // getShape turns back into 0.3048.
    if (units == 1) {
      width /= metresPerFoot;
      length /= metresPerFoot;
      height /= metresPerFoot;
    }
  } else {
    shape = deduceShape(width, length, height);
  }

  float ballast = 0, futureUse = 0, inputWatts = 0;
  if (!in.nextFloat(ballast) || !in.nextFloat(futureUse) || !in.nextFloat(inputWatts))
    return failure(formatError, path);

  // The nothrow form gives null instead of an exception, so running out of memory ends in a report
  // too.
  std::unique_ptr<float[]> vertical(new (std::nothrow) float[countV]);
  if (!vertical) return countFailure("Could not allocate memory for %i vertical angles for IES profile \"%s\"", countV, path);
  std::unique_ptr<float[]> horizontal(new (std::nothrow) float[countH]);
  if (!horizontal)
    return countFailure("Could not allocate memory for %i horizontal angles for IES profile \"%s\"", countH, path);
  for (int j = 0; j < countV; j++)
    if (!in.nextFloat(vertical[j])) return failure(formatError, path);
  for (int i = 0; i < countH; i++)
    if (!in.nextFloat(horizontal[i])) return failure(formatError, path);

  const long long count = (long long)countV * countH;
  std::unique_ptr<float[]> values(new (std::nothrow) float[count]);
  if (!values)
    return countFailure("Could not allocate memory for %i candela values for IES profile \"%s\"", int(count), path);
  // Both factors go into the stored candelas, so lookups need no further scaling.
  const float factor = multiplier * ballast;
  for (long long k = 0; k < count; k++) {
    float value;
    if (!in.nextFloat(value)) return failure(formatError, path);
    values[k] = value * factor;
    // Finite numbers can still overflow when multiplied, and one infinity would spoil the
    // interpolation and the flux sum.
    if (!std::isfinite(values[k])) return failure(formatError, path);
  }

  // The members take over the tables only after the last number has been read, so counts and
  // buffers change together.
  nV = countV;
  nH = countH;
  verticalAngles = std::move(vertical);
  horizontalAngles = std::move(horizontal);
  candelas = std::move(values);

  const float first = horizontalAngles[0], last = horizontalAngles[nH - 1];
  firstHorizontalAngle = first;
  lastHorizontalAngle = last;
  mirrorHalf = mirrorQuarter = 0;
  horizontalOffset = 0;
  horizontalScale = 1;
  if (photometricType == 1) {
    // The last angle tells how much was measured: up to 90 is a quadrant mirrored in x and y, up
    // to 180 a half mirrored in y. A table from 90 to 270 is mirrored in x, and the rest are used
    // unmirrored.
    if (last < 90.001f) {
      mirrorHalf = mirrorQuarter = 1;
    } else if (last < 180.001f) {
      mirrorHalf = 1;
    } else if (std::fabs(last - 270.0f) < 1e-6f && std::fabs(first - 90.0f) < 0.001f) {
      mirrorQuarter = 1;
      horizontalOffset = 90;
    }
  } else if (photometricType == 2 || photometricType == 3) {
    if (std::fabs(first) < 1e-5f && last - 90.0001f <= 0) mirrorHalf = 1;
  }

  // The negated test also catches NaN. One lamp at -1 lumens gives -1, which counts as missing and
  // is integrated or set to 0. The integration reads the tables and flags, so this has to come
  // last.
  if (!(totalFlux > 0) || !std::isfinite(totalFlux)) totalFlux = flux == integrateMissingFlux ? computeFlux() : 0.0f;
  return nullptr;
}

float IESProfile::getIntensity(const Vector& d, int mode, bool lowerHemisphereOnly) const {
  if (!candelas || photometricType < 1 || photometricType > 3) return 1.0f;
  float h, v;
  if (photometricType == 1) {
    if (lowerHemisphereOnly && d.z > 0) return 0.0f;
    // The vertical angle starts straight down: d.z = -1 gives 0 and d.z = 1 gives 180 degrees.
    v = std::acos(clampUnit(-d.z));
    if (mirrorQuarter && horizontalOffset == 90) {
      // Forcing x negative keeps h between 90 and 270 degrees: x = 1, y = -1 becomes (-1, -1),
      // which is -135 and, after the wrap below, 225.
      h = std::atan2(d.y, -std::fabs(d.x));
    } else {
      h = std::atan2(mirrorHalf ? std::fabs(d.y) : d.y, mirrorQuarter ? std::fabs(d.x) : d.x);
    }
    if (h < 0) h += twoPiSingle;
  } else if (photometricType == 3) {
    h = std::atan2(mirrorHalf ? std::fabs(d.x) : d.x, -d.z);
    v = std::asin(clampUnit(d.y));
  } else {
    h = std::atan2(mirrorHalf ? std::fabs(d.y) : d.y, -d.z);
    v = std::asin(clampUnit(d.x));
  }
  const float r = lookup(h * degreesPerRadian, v * degreesPerRadian, mode);
  // Interpolation can overshoot below zero, and NaN fails the test too; both give 0. computeFlux
  // multiplies the division by pi back out.
  return (r > 0 ? r : 0.0f) / piSingle;
}

float IESProfile::lookup(float h, float v, int mode) const {
  const int i = bracket(horizontalAngles.get(), nH, h);
  const int j = bracket(verticalAngles.get(), nV, v);
  switch (mode) {
    case iesLowerSample: return candela(i, j);
    case iesBilinear: return lookupBilinear(i, j, h, v);
    case iesSmooth: return lookupSmooth(i, j, h, v);
    default: return 0.0f;
  }
}

// Gives the next column and an angle beyond H[k], so spans stay positive even past the table's
// end.
IESProfile::Neighbour IESProfile::successor(int k) const {
  const float* H = horizontalAngles.get();
  if (k < nH - 1) return {k + 1, H[k + 1]};
  const float last = lastHorizontalAngle;
  for (float end : {360.0f, 180.0f, 90.0f, 270.0f})
    if (std::fabs(last - end) < 1e-6f && nH >= 2) return {nH - 2, 2 * H[nH - 1] - H[nH - 2]};
  // Other tables run round to their first column, so one ending at 350 blends towards column 0 at
  // 360.
  return {0, 360.0f};
}

float IESProfile::lookupBilinear(int i, int j, float h, float v) const {
  const float* H = horizontalAngles.get();
  const float* V = verticalAngles.get();
  int i2 = i;
  float s = 0;
  if (nH > 1) {
    const Neighbour next = successor(i);
    i2 = next.index;
    if (next.angle - H[i] > 1e-6f) s = (h - H[i]) / (next.angle - H[i]);
  }
  int j2 = j;
  float t = 0;
  if (nV > 1) {
    // On the last row j2 equals j, so t stays 0 and the value is held.
    j2 = j < nV - 1 ? j + 1 : nV - 1;
    if (V[j2] - V[j] > 1e-6f) t = (v - V[j]) / (V[j2] - V[j]);
  }
  return ((1 - t) * candela(i, j) + t * candela(i, j2)) * (1 - s) + ((1 - t) * candela(i2, j) + t * candela(i2, j2)) * s;
}

float IESProfile::lookupSmooth(int i, int j, float h, float v) const {
  // The curve needs four samples along at least one axis. Past this point, fewer than four columns
  // means at least four rows.
  if (nH < 4 && nV < 4) return lookupBilinear(i, j, h, v);
  const float* H = horizontalAngles.get();
  const float* V = verticalAngles.get();

  // The four rows of the vertical step, or the bilinear pair when too few.
  int rows[4] = {j, j, j, j};
  float vx[4] = {};
  if (nV >= 4) {
    // At the table's edges the outer rows repeat, and vx measures each from the first because
    // smoothStep expects x[0] = 0.
    rows[0] = j > 0 ? j - 1 : 0;
    rows[1] = j;
    rows[2] = j + 1 < nV ? j + 1 : nV - 1;
    rows[3] = rows[2] + 1 < nV ? rows[2] + 1 : nV - 1;
    for (int k = 0; k < 4; k++) vx[k] = V[rows[k]] - V[rows[0]];
  }
  const float vq = nV >= 4 ? wrap360(v - V[rows[0]]) : 0.0f;

  float values[4];
  if (nH >= 4) {
    int cols[4];
    float hx[4];
    // Before the first column, column 1 is mirrored across zero: angles 0, 30, 60, 90 with i = 0
    // give -30 and hx = 0, 30, 60, 90.
    const float prevAngle = i > 0 ? H[i - 1] : -H[1];
    cols[0] = i > 0 ? i - 1 : 1;
    cols[1] = i;
    const Neighbour n2 = successor(i);
    const Neighbour n3 = successor(n2.index);
    cols[2] = n2.index;
    cols[3] = n3.index;
    hx[0] = 0;
    hx[1] = wrap360(H[i] - prevAngle);
    hx[2] = wrap360(n2.angle - prevAngle);
    hx[3] = wrap360(n3.angle - prevAngle);
    const float hq = wrap360(h - prevAngle);
    auto row = [&](int r) {
      const float y[4] = {candela(cols[0], r), candela(cols[1], r), candela(cols[2], r), candela(cols[3], r)};
      return smoothStep(hx, y, hq);
    };
    if (nV < 4) {
      int j2 = j;
      float t = 0;
      if (nV > 1) {
        j2 = j < nV - 1 ? j + 1 : nV - 1;
        if (V[j2] - V[j] > 1e-6f) t = (v - V[j]) / (V[j2] - V[j]);
      }
      // With too few rows for a curve, the smooth values of the two nearest rows are blended
      // linearly.
      return (1 - t) * row(j) + t * row(j2);
    }
    for (int k = 0; k < 4; k++) values[k] = row(rows[k]);
  } else {
    int i2 = i;
    float s = 0;
    if (nH > 1) {
      const Neighbour next = successor(i);
      i2 = next.index;
      const float span = wrap360(next.angle - H[i]);
      if (span > 1e-6f) s = (h - H[i]) / span;
    }
    // With too few columns, each row is blended linearly across them, and the curve is left to the
    // vertical step.
    for (int k = 0; k < 4; k++) values[k] = (1 - s) * candela(i, rows[k]) + s * candela(i2, rows[k]);
  }
  return smoothStep(vx, values, vq);
}

float IESProfile::computeFlux() const {
  double sum = 0;
  for (int i = 0; i < 1000; i++) {
    // Equal steps in z cut the sphere into bands of equal area, so the samples need no weights.
    const float z = 2.0f * float(i) / 1000.0f - 1.0f;
    const float r = std::sqrt(1.0f - z * z);
    for (int j = 0; j < 1000; j++) {
      const float phi = twoPiSingle * float(j) / 1000.0f;
      sum += getIntensity(Vector(std::cos(phi) * r, std::sin(phi) * r, z), iesBilinear, false);
    }
  }
  // The mean is multiplied by 4 pi for the whole sphere and by pi to undo getIntensity's division.
  // A constant 1 candela averages 1 / pi and gives 4 pi, about 12.57 lumens.
  return float(sum / 1000000.0 * 39.47841980153157);
}

// Maps u and v, each from 0 to 1, to a point centred on the origin. metersScale must not be zero.
Vector IESProfile::sampleShapePoint(float u, float v, float metersScale) const {
  const float W = width, L = length, H = height;
  Vector p;
  auto sphere = [&](float& x, float& y, float& z) {
    // Uniform z gives uniform area on the unit sphere. fmax keeps rounding from putting a negative
    // number under the root.
    const float zz = 2 * u - 1, r = std::sqrt(std::fmax(0.0f, 1 - zz * zz)), phi = twoPiSingle * v;
    x = std::cos(phi) * r;
    y = std::sin(phi) * r;
    z = zz;
  };
  switch (shape) {
    case 1: p = Vector((u - 0.5f) * W, (v - 0.5f) * L, 0); break;
    case 2: {
      // The square root spreads points evenly over the disc; plain u would crowd them at the
      // centre. A width of -0.2 gives the radius 0.1.
      const float r = std::sqrt(u), phi = twoPiSingle * v;
      p = Vector(std::cos(phi) * r * (-W / 2), std::sin(phi) * r * (-W / 2), 0);
      break;
    }
    case 3: sphere(p.x, p.y, p.z); p *= -W / 2; break;
    case 4: {
      const float phi = twoPiSingle * u;
      p = Vector(std::cos(phi) * (-W / 2), std::sin(phi) * (-W / 2), (v - 0.5f) * H);
      break;
    }
    case 5: {
      const float phi = twoPiSingle * u;
      p = Vector(std::cos(phi) * (-H / 2), (v - 0.5f) * L, std::sin(phi) * (-H / 2));
      break;
    }
    case 6: {
      const float phi = twoPiSingle * u;
      p = Vector((v - 0.5f) * W, std::cos(phi) * (-H / 2), std::sin(phi) * (-H / 2));
      break;
    }
    case 7:
    case 8: {
      const float r = std::sqrt(u), phi = twoPiSingle * v;
      // Codes 7 and 8 differ in which size is negative, so the sign is chosen to make both half
      // axes positive.
      const float sx = shape == 7 ? -W / 2 : W / 2, sy = shape == 7 ? L / 2 : -L / 2;
      p = Vector(std::cos(phi) * r * sx, std::sin(phi) * r * sy, 0);
      break;
    }
    case 9:
    case 10: {
      sphere(p.x, p.y, p.z);
      const float sx = shape == 9 ? -W / 2 : W / 2, sy = shape == 9 ? L / 2 : -L / 2;
      p = Vector(p.x * sx, p.y * sy, p.z * (-H / 2));
      break;
    }
    default: break;
  }
  // Feet must become metres before the division by metersScale.
  if (units == 1) p *= metresPerFoot;
  return p / metersScale;
}

}  // namespace TUtils
