/*
 * Lays an image out as a grid of regions and hands them out one at a time under a lock. init sizes
 * the grid and allocates the array, a subclass fills it through cell, and reset empties the
 * pending list. The first request after that copies the array into the pending list, so done marks
 * and splits touch only the copies. reset must therefore follow each init, and generate must have
 * run before the first request.
 */
#include "raycast/regions/RegsGen.h"

#include <climits>
#include <cstring>

namespace TUtils {

namespace {
// Layouts beyond this many regions are refused: the pending list and the
// split counters must stay far inside the int range.
constexpr int64_t maxRegions = INT_MAX / 8;
}  // namespace

RegsGen::RegsGen() = default;

RegsGen::~RegsGen() { delete[] regions; }

int RegsGen::init(int originX, int originY, int imageWidth, int imageHeight, int xc, int yc, int xymeans) {
  CriticalSectionGuard guard(lock);
  this->originX = originX;
  this->originY = originY;
  this->imageWidth = imageWidth;
  this->imageHeight = imageHeight;
  if (regions) {
    freeRegions();
    cursor = 0;
  }
  retired.clear();
  count = 0;
  // x1 and y1 are stored as int, so the far edges are checked in 64 bits first.
  const bool fits = int64_t(originX) + imageWidth <= INT_MAX && int64_t(originY) + imageHeight <= INT_MAX;
  // Sizes of 0 or below would be divided by; they make no layout.
  if (imageWidth <= 0 || imageHeight <= 0 || xc <= 0 || yc <= 0 || !fits) return -1;
  int64_t c, r;
  if (xymeans == 0) {
    // Rounds up so a partial column counts: 100 pixels in steps of 32 give 4 columns, the last 4
    // pixels wide.
    c = (int64_t(imageWidth) + xc - 1) / xc;
    r = (int64_t(imageHeight) + yc - 1) / yc;
    if (c * r > maxRegions) return -1;
    regionWidth = xc;
    regionHeight = yc;
  } else if (xymeans == 1) {
    c = xc;
    r = yc;
    if (c * r > maxRegions) return -1;
    // Rounds down, and the last column takes the rest: 100 pixels in 3 columns give 33, 33 and 34.
    // With more columns than pixels this is 0, and all but the last are empty.
    regionWidth = imageWidth / xc;
    regionHeight = imageHeight / yc;
  } else {
    return -1;
  }
  cols = int(c);
  rows = int(r);
  regions = new ImageRegion[size_t(c * r)]();
  count = int(c * r);
  total = count;
  return 0;
}

// As count survives, the other methods test the pointer as well as the count.
int RegsGen::freeRegions() {
  if (!regions) return -1;
  delete[] regions;
  regions = nullptr;
  return 0;
}

int RegsGen::getCursor() { return cursor; }

int RegsGen::copyName(const char* name, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::strncpy(buffer, name, size_t(size));
  return 0;
}

ImageRegion RegsGen::cell(int c, int r) const {
  ImageRegion g{};
  const int left = c * regionWidth, top = r * regionHeight;
  g.x0 = originX + left;
  g.y0 = originY + top;
  // The sum is widened because left + regionWidth can pass the int range near the right edge.
  g.width = c == cols - 1 || int64_t(left) + regionWidth > imageWidth ? imageWidth - left : regionWidth;
  g.height = r == rows - 1 || int64_t(top) + regionHeight > imageHeight ? imageHeight - top : regionHeight;
  g.x1 = g.x0 + g.width;
  g.y1 = g.y0 + g.height;
  return g;
}

int RegsGen::reset(int reverse) {
  CriticalSectionGuard guard(lock);
  if (regions)
    for (int i = 0; i < count; i++) regions[i].done = 0;
  reversed = reverse;
  cursor = reverse ? count - 1 : 0;
  remaining = count;
  // The pass starts again from the generated regions, so does its total.
  total = count;
  pending.setCount(0);
  retired.clear();
  firstFree = 0;
  return 0;
}

// The caller must hold the lock. A split also needs the first pending region to be at least 16
// wide, so widths of 64 go to 32, 16 and 8 and then stay.
bool RegsGen::preparePending() {
  if (count <= 0 || !regions) return false;
  if (pending.count() == 0) {
    pending.setCount(count);
    for (int i = 0; i < count; i++) pending[i] = regions[reversed ? count - 1 - i : i];
    firstFree = 0;
  }
  // Only while some region is left: splitting none would empty the list,
  // and the next call would hand the whole image out again.
  if (splitThreshold > remaining && remaining > 0 && pending[0].width >= 16) splitPending();
  return true;
}

void RegsGen::splitPending() {
  // Callers hold pointers into the old table, so it is swapped out and kept rather than rewritten
  // in place.
  auto old = std::make_unique<Table<ImageRegion>>(pending.getStep());
  old->swap(pending);
  for (int i = 0; i < old->count(); i++) {
    const ImageRegion e = (*old)[i];
    if (e.done) continue;
    const int hw = e.width / 2, hh = e.height / 2;
    // The second half takes the odd pixel: a width of 17 becomes 8 and 9.
    const int rw = e.x1 - e.x0 - hw, rh = e.y1 - e.y0 - hh;
    const ImageRegion quarters[4] = {
        {e.x0, e.y0, e.x0 + hw, e.y0 + hh, hw, hh, 0, 0},
        {e.x0 + hw, e.y0, e.x0 + hw + rw, e.y0 + hh, rw, hh, 0, 0},
        {e.x0, e.y0 + hh, e.x0 + hw, e.y0 + hh + rh, hw, rh, 0, 0},
        {e.x0 + hw, e.y0 + hh, e.x0 + hw + rw, e.y0 + hh + rh, rw, rh, 0, 0},
    };
    for (const ImageRegion& q : quarters) pending.append(q);
    // Four regions replace one: a total of 100 with 7 left becomes 121, with 28 left.
    total += 3;
  }
  remaining = pending.count();
  firstFree = 0;
  retired.push_back(std::move(old));
}

// The caller must hold the lock and pass a region that is not done, or remaining would drop twice
// for it.
ImageRegion* RegsGen::handOut(int i) {
  pending[i].done = 1;
  remaining--;
  return &pending[i];
}

ImageRegion* RegsGen::handOutNearest() {
  int px = 0, py = 0;
  if (observer) observer->getPosition(&px, &py);
  // The first not-done region is the first candidate, so one always wins
  // while any is left, however far the point lies.
  int winner = -1;
  float best = 0;
  for (int i = firstFree; i < pending.count(); i++) {
    const ImageRegion& e = pending[i];
    if (e.done) continue;
    // Converting before adding avoids int overflow in x0 + x1.
    const float dx = (float(e.x0) + float(e.x1)) * 0.5f - float(px);
    const float dy = (float(e.y0) + float(e.y1)) * 0.5f - float(py);
    const float d = dx * dx + dy * dy;
    // Squared distances order the same as real ones, and on a tie the earlier region stays.
    if (winner < 0 || d < best) {
      winner = i;
      best = d;
    }
  }
  return winner < 0 ? nullptr : handOut(winner);
}

ImageRegion* RegsGen::takeNearest() {
  CriticalSectionGuard guard(lock);
  if (!preparePending()) return nullptr;
  return handOutNearest();
}

ImageRegion* RegsGen::getNext(void* a, void* b, void* c) {
  CriticalSectionGuard guard(lock);
  if (!preparePending()) return nullptr;
  if (observer && observer->wantsNearest(a, b, c)) return handOutNearest();
  while (firstFree < pending.count() && pending[firstFree].done) firstFree++;
  // firstFree stays on the region just handed out; the next call steps over it because it is done.
  return firstFree < pending.count() ? handOut(firstFree) : nullptr;
}

ImageRegion* RegsGen::findByTag(int tag, int* index, int after) {
  CriticalSectionGuard guard(lock);
  if (!regions || count <= 0) return nullptr;
  // Widening keeps after + 1 from overflowing at INT_MAX, where the loop then finds nothing; any
  // negative value starts at 0.
  for (int64_t i = int64_t(after) + 1 < 0 ? 0 : int64_t(after) + 1; i < count; i++)
    if (regions[i].tag == tag) {
      if (index) *index = int(i);
      return &regions[i];
    }
  if (index) *index = -1;
  return nullptr;
}

// Indices hold only until a split, which drops the done regions and renumbers the rest.
ImageRegion* RegsGen::getRegion(int i) {
  CriticalSectionGuard guard(lock);
  if (pending.count() > 0) return i >= 0 && i < pending.count() ? &pending[i] : nullptr;
  return regions && i >= 0 && i < count ? &regions[i] : nullptr;
}

}  // namespace TUtils
