/*
 * Holds the gradient's keys and moves them to and from .grd files. Each key is spread over four
 * curves, and setKey changes only the stored values, so rebuild must follow before colours are
 * looked up; loadKeys does both for a whole set. save gathers the keys and lets fileBytes lay them
 * out, while load checks the size, reads the bytes and leaves the judgement of their content to
 * parseFile. The gradient changes only after that has succeeded.
 */
#include "host/textures/softbox/GradientControl.h"

#include "platform/host/sdk/HostDialogs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t grdMagic = 0x00009D00;
constexpr size_t headerBytes = 8, keyBytes = 16, rangeBytes = 8, trailerBytes = 4;
const char* const title = "Gradient control";

void putWord(std::vector<unsigned char>& out, uint32_t w) {
  // The lowest byte goes first whatever the machine's own order, and word reads it back the same
  // way.
  for (int i = 0; i < 4; i++) out.push_back((unsigned char)(w >> (8 * i)));
}
void putFloat(std::vector<unsigned char>& out, float f) {
  uint32_t w;
  // Copying the bits keeps the float exact and avoids reading it through a pointer of another
  // type.
  std::memcpy(&w, &f, sizeof w);
  putWord(out, w);
}
uint32_t word(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float floatAt(const unsigned char* p) {
  const uint32_t w = word(p);
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// The bytes a file of n keys needs up to the range's start, or 0 for a count
// no file can hold.
uint64_t bytesNeeded(int64_t n) {
  // Negative counts stop here, before the conversion to unsigned could make them huge. Three keys
  // need 8 + 48 + 8 = 64 bytes; the closing word isn't demanded. In 64 bits the largest 32-bit
  // count can't overflow the product.
  if (n < GradientControl::minKeys) return 0;
  return headerBytes + keyBytes * uint64_t(n) + rangeBytes;
}

}  // namespace

GradientControl::GradientControl() { clear(); }

Color GradientControl::getColor(float x) const {
  float c[TUtils::CurveSet::curveCount];
  colours.colorAt(position, x, c);
  return Color(c[0], c[1], c[2]);
}

bool GradientControl::setKey(int i, float pos, const Color& colour) {
  if (i < 0 || i >= count()) return false;
  position.keys[i].D = pos;
  colours.curves[0].keys[i].D = colour.r;
  colours.curves[1].keys[i].D = colour.g;
  colours.curves[2].keys[i].D = colour.b;
  return true;
}

bool GradientControl::getKey(int i, float& pos, Color* colour) const {
  if (i < 0 || i >= count()) return false;
  pos = position.keys[i].D;
  if (colour) *colour = Color(colours.curves[0].keys[i].D, colours.curves[1].keys[i].D, colours.curves[2].keys[i].D);
  return true;
}

void GradientControl::rebuild() {
  position.computeCoefficients();
  colours.computeCoefficients();
  Invalidate();
}

bool GradientControl::loadKeys(const std::vector<Key>& keys) {
  if (keys.size() < size_t(minKeys)) return false;
  const int n = int(keys.size());
  // The curves are sized first because setKey refuses an index at or beyond the count.
  position.setCount(n);
  colours.setCount(n);
  for (int i = 0; i < n; i++) setKey(i, keys[size_t(i)].position, keys[size_t(i)].colour);
  rebuild();
  return true;
}

void GradientControl::clear() {
  rangeStart = 0, rangeWidth = 1;
  loadKeys({{0.0f, Color(0, 0, 0)}, {1.0f, Color(1, 1, 1)}});
  setCurrent(-1);
}

void GradientControl::resetSelection() {
  // Emptied first so that no old mark is left when the list is sized again to the present key
  // count.
  selection.Resize(0);
  const int zero = unselected;
  selection.Resize(count(), &zero);
}

std::vector<unsigned char> GradientControl::fileBytes(const std::vector<Key>& keys, float start, float width) {
  std::vector<unsigned char> out;
  out.reserve(headerBytes + keyBytes * keys.size() + rangeBytes + trailerBytes);
  putWord(out, grdMagic);
  putWord(out, uint32_t(int32_t(keys.size())));
  for (const Key& k : keys) {
    putFloat(out, k.position);
    putFloat(out, k.colour.r);
    putFloat(out, k.colour.g);
    putFloat(out, k.colour.b);
  }
  // The width comes before the start, the reverse of the parameter order; parseFile reads them in
  // this order too.
  putFloat(out, width);
  putFloat(out, start);
  putWord(out, 0);
  return out;
}

bool GradientControl::parseFile(const std::vector<unsigned char>& bytes, std::vector<Key>& keys, float& start,
                                float& width) {
  if (bytes.size() < headerBytes || word(bytes.data()) != grdMagic) return false;
  // The count is taken as signed, so a word of 0xFFFFFFFF becomes -1 and is refused by
  // bytesNeeded.
  const int64_t n = int32_t(word(bytes.data() + 4));
  const uint64_t needed = bytesNeeded(n);
  if (needed == 0 || needed > bytes.size()) return false;
  std::vector<Key> read(static_cast<size_t>(n));
  const unsigned char* p = bytes.data() + headerBytes;
  for (Key& k : read) {
    k.position = floatAt(p);
    k.colour = Color(floatAt(p + 4), floatAt(p + 8), floatAt(p + 12));
    p += keyBytes;
    if (!std::isfinite(k.position) || !std::isfinite(k.colour.r) || !std::isfinite(k.colour.g) ||
        !std::isfinite(k.colour.b))
      return false;
    // The first key has no predecessor to compare with. Equal positions pass, so 0, 0.5, 0.5, 1 is
    // accepted, while 0, 0.6, 0.5 is refused.
    if (&k != read.data() && k.position < (&k - 1)->position) return false;
  }
  const float w = floatAt(p), s = floatAt(p + 4);
  if (!std::isfinite(w) || !std::isfinite(s)) return false;
  // The outputs are written only from here on, after the last test, so a refused file leaves the
  // caller's values as they were.
  keys = std::move(read);
  width = w, start = s;
  return true;
}

bool GradientControl::save(const std::string& path) {
  std::vector<Key> keys(static_cast<size_t>(count()));
  for (int i = 0; i < count(); i++) getKey(i, keys[size_t(i)].position, &keys[size_t(i)].colour);
  const std::vector<unsigned char> bytes = fileBytes(keys, rangeStart, rangeWidth);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    MessageBoxA(hwnd(), "Can't write to file", title, MB_OK);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs even after a short write. Its result counts as well, since
  // buffered bytes may fail only when they are flushed.
  return std::fclose(f) == 0 && written;
}

bool GradientControl::load(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // The header first: the count is checked against the file's size before
  // anything is read for the keys.
  std::vector<unsigned char> bytes(headerBytes);
  bool ok = std::fread(bytes.data(), 1, headerBytes, f) == headerBytes && word(bytes.data()) == grdMagic;
  uint64_t needed = 0;
  if (ok) {
    needed = bytesNeeded(int32_t(word(bytes.data() + 4)));
    ok = needed != 0 && std::fseek(f, 0, SEEK_END) == 0;
  }
  if (ok) {
    const long size = std::ftell(f);
    // The size test comes before the resize below, so a false count can't cause a huge allocation.
    // The seek returns to the first key after the jump to the end.
    ok = size >= 0 && uint64_t(size) >= needed && std::fseek(f, long(headerBytes), SEEK_SET) == 0;
  }
  if (ok) {
    bytes.resize(size_t(needed));
    ok = std::fread(bytes.data() + headerBytes, 1, needed - headerBytes, f) == needed - headerBytes;
  }
  std::fclose(f);
  std::vector<Key> keys;
  float start = 0, width = 1;
  if (!ok || !parseFile(bytes, keys, start, width)) {
    MessageBoxA(hwnd(), "Invalid file", title, MB_OK);
    return false;
  }
  // Can't fail here, as parseFile has accepted at least two keys. The selection and the current
  // key are left alone; loadCommand resets them.
  loadKeys(keys);
  rangeStart = start, rangeWidth = width;
  return true;
}
