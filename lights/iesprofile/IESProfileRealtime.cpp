// The profile's part of the real-time light record: a header of 23 words,
// the tables, and two lookup tables of bracketing indices that spare the
// real-time engine its bisections.
#include "lights/iesprofile/IESProfile.h"

#include <cstring>

namespace TUtils {

namespace {

constexpr int realtimeHeaderLength = 23;

}  // namespace

void IESProfile::writeRealtimeData(float*& buffer, int& byteSize, int offset) const {
  // Few angles get a coarse index table, many a fine one. With nH = 7 the 30 entries lie 12
  // degrees apart and entry 5 holds the bracket of 60 degrees; from 30 angles on, the 360 entries
  // lie one degree apart.
  const int lookupH = nH < 30 ? 30 : 360;
  const int lookupV = nV < 30 ? 30 : 180;
  const long long cells = (long long)nH * nV;
  const long long floats = offset + realtimeHeaderLength + nH + nV + cells + lookupH + lookupV;
  const size_t bytes = size_t(floats) * sizeof(float);
  // The old value of buffer is overwritten, not freed. The zero fill matters: the caller's first
  // offset words start at 0, and so do the index tables of an empty profile.
  buffer = static_cast<float*>(operator new(bytes));
  std::memset(buffer, 0, bytes);
  byteSize = int(bytes);

  float* header = buffer + offset;
  // These positions count floats from the start of the whole buffer, the caller's words included,
  // not from the header.
  const int hIndex = offset + realtimeHeaderLength;
  const int vIndex = hIndex + nH;
  const int cIndex = vIndex + nV;
  const int lookupHIndex = cIndex + int(cells);
  const int lookupVIndex = lookupHIndex + lookupH;
  // The order is the record's layout, and length comes before width here.
  const float values[realtimeHeaderLength] = {
      float(photometricType), float(nH), float(nV), float(hIndex), float(vIndex), float(cIndex),
      float(realtimeHeaderLength), float(mirrorHalf ? 1 : 0), float(mirrorQuarter ? 1 : 0), 0.0f,
      horizontalOffset, horizontalScale, lastHorizontalAngle, float(lookupHIndex), float(lookupVIndex),
      float(lookupH), float(lookupV), candelas ? 1.0f : 0.0f, float(shape), length, width, height, float(units)};
  std::memcpy(header, values, sizeof(values));
  // An empty profile stops after its header, whose word 17 is then 0.
  if (!candelas) return;

  std::memcpy(buffer + hIndex, horizontalAngles.get(), sizeof(float) * nH);
  std::memcpy(buffer + vIndex, verticalAngles.get(), sizeof(float) * nV);
  std::memcpy(buffer + cIndex, candelas.get(), sizeof(float) * cells);
  for (int e = 0; e < lookupH; e++)
    buffer[lookupHIndex + e] = float(bracket(horizontalAngles.get(), nH, float(e) / lookupH * 360.0f));
  for (int e = 0; e < lookupV; e++)
    buffer[lookupVIndex + e] = float(bracket(verticalAngles.get(), nV, float(e) / lookupV * 180.0f));
}

}  // namespace TUtils
