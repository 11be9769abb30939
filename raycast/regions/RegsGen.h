// The base of the image-region orders. The core lays the image out with
// init (regions of at most xc x yc pixels, or xc x yc regions), has the order
// class write them into `regions` with generate, calls reset before each
// pass, and then takes regions with getNext until it answers null. Near the
// end of a pass, while fewer than `splitThreshold` regions are left, every
// pending region is split in four so that idle threads find work; with an
// observer, getNext can hand out the pending region nearest to its point.
//
// Threading: init, generate and reset are set-up calls. getNext, takeNearest,
// getRegion and findByTag may be called from any number of render threads;
// the generator serialises them with its own lock, and every region is handed
// out exactly once per pass. A pointer that getNext or takeNearest returned
// stays valid until the next reset or init, even when a later call splits the
// pending regions. The core sets `observer` and `splitThreshold` directly,
// before the threads start.
#pragma once
#include "framework/base/CriticalSection.h"
#include "framework/base/Table.h"
#include "raycast/regions/ImageRegion.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace TUtils {

class RegsGen {
public:
  RegsGen();
  virtual ~RegsGen();
  RegsGen(const RegsGen&) = delete;
  RegsGen& operator=(const RegsGen&) = delete;

  // Lays out the rectangle (originX, originY, imageWidth x imageHeight) with
  // xymeans 0: regions of xc x yc pixels (the last column and row take what
  // is left), 1: xc columns and yc rows. Answers 0, or -1 leaving no regions
  // when a size is not positive, xymeans is neither 0 nor 1, or the layout
  // would not fit the coordinate range.
  virtual int init(int originX, int originY, int imageWidth, int imageHeight, int xc, int yc, int xymeans);
  // Frees `regions`; -1 when there were none, else 0 (`count` is kept).
  virtual int freeRegions();
  virtual int getCursor();
  // The order's display name, copied like strncpy (no terminator when it fills the buffer).
  virtual int getName(char* buffer, int size) = 0;
  // Writes the `count` cells into `regions` in the order of the class.
  virtual int generate() = 0;
  // Starts a pass: no region done, every region pending again (last first when reversed).
  virtual int reset(int reverse);
  // The not-done pending region whose centre is nearest to the observer's point.
  virtual ImageRegion* takeNearest();
  // The next region, or null when the pass is over; a, b, c only go to the observer.
  virtual ImageRegion* getNext(void* a, void* b, void* c);
  // The first of regions after+1 .. count-1 with that tag; its index goes to *index (-1: none).
  virtual ImageRegion* findByTag(int tag, int* index, int after);
  // Element i of the pending regions once a pass has begun, else of `regions`.
  virtual ImageRegion* getRegion(int i);
  virtual int getType() = 0;

  ImageRegion* regions = nullptr;
  int cursor = -1;
  int count = 0;
  int originX = 0;
  int originY = 0;
  int cols = 0;
  int rows = 0;
  int regionWidth = 0;
  int regionHeight = 0;
  int imageWidth = 0;
  int imageHeight = 0;
  RegionObserver* observer = nullptr;
  int reversed = 0;
  Table<ImageRegion> pending{100};
  uint16_t splitThreshold = 0;
  int remaining = 0;  // pending regions not yet handed out
  int total = 0;      // regions of the pass, counting each split

protected:
  // The region of the cell in column c and row r.
  ImageRegion cell(int c, int r) const;
  // Copies a name into a caller's buffer the way getName promises.
  static int copyName(const char* name, char* buffer, int size);

private:
  // Fills the pending list when it is empty and splits it when it runs low;
  // false when there is nothing to hand out.
  bool preparePending();
  void splitPending();
  ImageRegion* handOutNearest();
  ImageRegion* handOut(int i);

  CriticalSection lock;
  int firstFree = 0;  // every pending element before it is done
  // Pending lists replaced by a split: regions handed out from them stay readable until the next pass.
  std::vector<std::unique_ptr<Table<ImageRegion>>> retired;
};

}  // namespace TUtils
