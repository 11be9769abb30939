// What the Hair Farm hair system offers a bridge that renders its hair, as
// the bridge relies on it (the hair system itself is outside; the fake in
// platform/host/outside/hairfarm/ plays it): one interface of an evaluated
// Hair Farm object, found through GetInterface(Interface_ID), whose
// operations the bridge knows only by their positions in the interface's
// table (the rest of the table is Hair Farm's own), and the 56-byte segment
// record its segment operation fills. One Hair Farm object holds several
// hair objects, each with its strands, material and texture channels.
// Objects answer on the main thread and the render thread, never both at
// once.
#pragma once
#include "platform/host/sdk/Animatable.h"

#include <cstddef>
#include <cstdint>

class Mtl;

namespace hairfarm {

inline Interface_ID hairInterfaceID() { return Interface_ID(0x06694463, 0x383448F4); }

// What the segment operation writes: one segment of a strand, its ends in
// the hair node's object space and the widths there. The 24 bytes between
// the ends are Hair Farm's; the bridge never reads them.
struct SegmentRecord {
  float start[3];
  unsigned char hairFarmOwn[24];
  float end[3];
  float startWidth;
  float endWidth;
};
static_assert(sizeof(SegmentRecord) == 56);
static_assert(offsetof(SegmentRecord, start) == 0);
static_assert(offsetof(SegmentRecord, end) == 36);
static_assert(offsetof(SegmentRecord, startWidth) == 48);
static_assert(offsetof(SegmentRecord, endWidth) == 52);

// The interface (0x06694463, 0x383448F4). Its table, counting from 0:
// 0 GetID (the base's); 11 hair object count; 13 strand count; 14 segment
// count (the strand's vertex count minus 1); 15 segment record; 17 the hair
// object's material; 21 channel count; 22 a strand's (u, v) in a channel,
// written through the result pointer; 23 the w coordinate at a position
// along a segment. The positions between are Hair Farm's own operations,
// which the bridge never calls; they answer nothing here.
class HairFarmInterface : public BaseInterface {
public:
  Interface_ID GetID() override { return hairInterfaceID(); }  // 0
  virtual int own1() { return 0; }
  virtual int own2() { return 0; }
  virtual int own3() { return 0; }
  virtual int own4() { return 0; }
  virtual int own5() { return 0; }
  virtual int own6() { return 0; }
  virtual int own7() { return 0; }
  virtual int own8() { return 0; }
  virtual int own9() { return 0; }
  virtual int own10() { return 0; }
  virtual int hairObjectCount() = 0;  // 11
  virtual int own12() { return 0; }
  virtual int strandCount(int hair) = 0;  // 13
  virtual int segmentCount(int hair, int strand) = 0;  // 14
  virtual void segmentRecord(int hair, int strand, int segment, SegmentRecord* out) = 0;  // 15
  virtual int own16() { return 0; }
  virtual Mtl* material(int hair) = 0;  // 17
  virtual int own18() { return 0; }
  virtual int own19() { return 0; }
  virtual int own20() { return 0; }
  virtual int channelCount(int hair) = 0;  // 21
  virtual float* strandCoordinates(float* uv, int hair, int strand, int channel) = 0;  // 22
  virtual float wCoordinate(int hair, int strand, int segment, float position, int channel) = 0;  // 23

protected:
  ~HairFarmInterface() = default;
};

// The interface of an evaluated object, or null when it offers none.
inline HairFarmInterface* hairFarmOf(Animatable* object) {
  return object ? static_cast<HairFarmInterface*>(object->GetInterface(hairInterfaceID())) : nullptr;
}

}  // namespace hairfarm
