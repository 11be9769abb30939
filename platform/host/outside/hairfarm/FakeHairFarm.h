// The fake Hair Farm hair system the bridge's tests and scenes render: a
// Hair Farm object holding several hair objects, each with strands of
// object-space points, a width at every vertex, texture channels (one
// (u, v) a strand and a w at every vertex of it, per channel) and an
// optional material, answered through the Hair Farm interface by its table
// positions (platform/host/sdk/HairFarmHair.h). The segment record's 24
// bytes that are Hair Farm's own are filled with NaN, so that a reader that
// takes them shows it. Not a deliverable. Main and render thread, never at
// once.
#pragma once
#include "platform/host/sdk/HairFarmHair.h"
#include "platform/host/sdk/Object.h"
#include "platform/host/sdk/Point3.h"

#include <vector>

namespace fakehf {

// One texture channel of a hair object.
struct Channel {
  std::vector<std::pair<float, float>> uv;  // one a strand; missing: (s, channel)
  std::vector<std::vector<float>> w;        // one a vertex of each strand; missing: j / (n - 1) + channel
};

struct HairObject {
  std::vector<std::vector<Point3>> strands;  // object space, root first
  std::vector<std::vector<float>> widths;    // one a vertex; missing: 0.01
  std::vector<Channel> channels;
  Mtl* material = nullptr;  // referenced by every Hair Farm object of the groom

  float widthOf(int s, int j) const;
  std::pair<float, float> uvOf(int s, int c) const;
  float wOf(int s, int j, int c) const;
};

struct Groom {
  std::vector<HairObject> hairs;
};

// A Hair Farm object (class FakeHairFarm) with its interface. It
// references its hair objects' materials (reference i: hair object i's), as
// Hair Farm does, so that the last object to let go of one deletes it.
class HairFarmObject : public GeomObject, public hairfarm::HairFarmInterface {
public:
  explicit HairFarmObject(Groom g = {});
  ~HairFarmObject() override;
  int NumRefs() override { return int(groom.hairs.size()); }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle t) override;
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
  static Class_ID classID() { return Class_ID(0x0f0b4e01, 0x7a12e001); }
  Class_ID ClassID() override { return classID(); }
  void GetClassName(CStr& s) override { s = CStr("FakeHairFarm"); }
  BaseInterface* GetInterface(Interface_ID id) override;
  using GeomObject::GetInterface;
  Object* MakeShallowCopy() override;

  int hairObjectCount() override { return int(groom.hairs.size()); }
  int strandCount(int h) override;
  int segmentCount(int h, int s) override;
  void segmentRecord(int h, int s, int k, hairfarm::SegmentRecord* out) override;
  Mtl* material(int h) override;
  int channelCount(int h) override;
  float* strandCoordinates(float* uv, int h, int s, int c) override;
  // Between the vertex w of k and k + 1.
  float wCoordinate(int h, int s, int k, float position, int c) override;

  Groom groom;
  // When set, the object answers no interface (a Hair Farm object that
  // offers nothing).
  bool answersNothing = false;
  int segmentReads = 0;  // segment records written

protected:
  const HairObject* hairAt(int h) const;
};

}  // namespace fakehf
