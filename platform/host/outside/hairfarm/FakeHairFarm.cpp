/*
 * Answers the Hair Farm interface from a groom held in memory. The interface methods look up their
 * hair object through hairAt and then index its strands, and HairObject computes the widths and
 * texture coordinates the groom leaves out. Materials are not plain data: the constructor turns
 * them into host references and the destructor drops them.
 */
#include "platform/host/outside/hairfarm/FakeHairFarm.h"

#include "platform/host/sdk/Mtl.h"

#include <cstring>
#include <limits>

namespace fakehf {

namespace {

// The width of a vertex the groom gives none.
constexpr float defaultWidth = 0.01f;

template <class T>
const T* at(const std::vector<T>& v, int i) {
  return i >= 0 && size_t(i) < v.size() ? &v[size_t(i)] : nullptr;
}

}  // namespace

float HairObject::widthOf(int s, int j) const {
  const std::vector<float>* w = at(widths, s);
  const float* v = w ? at(*w, j) : nullptr;
  return v ? *v : defaultWidth;
}

std::pair<float, float> HairObject::uvOf(int s, int c) const {
  const Channel* ch = at(channels, c);
  const std::pair<float, float>* uv = ch ? at(ch->uv, s) : nullptr;
  return uv ? *uv : std::pair<float, float>(float(s), float(c));
}

// The fallback is the vertex's share of the strand plus the channel number: vertex 2 of 5 in
// channel 1 gives 2/4 + 1 = 1.5. A strand of fewer than two points gives just the channel, which
// avoids dividing by zero.
float HairObject::wOf(int s, int j, int c) const {
  const Channel* ch = at(channels, c);
  const std::vector<float>* w = ch ? at(ch->w, s) : nullptr;
  if (w && at(*w, j)) return *at(*w, j);
  const std::vector<Point3>* strand = at(strands, s);
  const int n = strand ? int(strand->size()) : 0;
  return (n > 1 ? float(j) / float(n - 1) : 0.0f) + float(c);
}

HairFarmObject::HairFarmObject(Groom g) : groom(std::move(g)) {
  for (int i = 0; i < NumRefs(); i++) {
    Mtl* m = groom.hairs[size_t(i)].material;
    // Cleared first because ReplaceReference looks at the slot's current target; left in place,
    // the copied pointer would pass for a reference this object already holds.
    groom.hairs[size_t(i)].material = nullptr;
    ReplaceReference(i, m);
  }
}

// The references must go here, while groom and this class's reference overrides still exist.
HairFarmObject::~HairFarmObject() { DeleteAllRefs(); }

RefTargetHandle HairFarmObject::GetReference(int i) {
  const HairObject* o = hairAt(i);
  return o ? o->material : nullptr;
}

void HairFarmObject::SetReference(int i, RefTargetHandle t) {
  if (i >= 0 && size_t(i) < groom.hairs.size())
    groom.hairs[size_t(i)].material = t && t->SuperClassID() == MATERIAL_CLASS_ID ? static_cast<Mtl*>(t) : nullptr;
}

Object* HairFarmObject::MakeShallowCopy() {
  // The constructor runs on the copied groom, so the copy takes its own material references; its
  // segmentReads starts at 0.
  auto* copy = new HairFarmObject(groom);
  copy->answersNothing = answersNothing;
  return copy;
}

BaseInterface* HairFarmObject::GetInterface(Interface_ID id) {
  if (!answersNothing && id == hairfarm::hairInterfaceID()) return static_cast<hairfarm::HairFarmInterface*>(this);
  return GeomObject::GetInterface(id);
}

const HairObject* HairFarmObject::hairAt(int h) const { return at(groom.hairs, h); }

int HairFarmObject::strandCount(int h) {
  const HairObject* o = hairAt(h);
  return o ? int(o->strands.size()) : 0;
}

int HairFarmObject::segmentCount(int h, int s) {
  const HairObject* o = hairAt(h);
  const std::vector<Point3>* strand = o ? at(o->strands, s) : nullptr;
  // Four points give 3 segments and one point gives 0; an empty strand gives -1, the same as a
  // missing one.
  return strand ? int(strand->size()) - 1 : -1;
}

void HairFarmObject::segmentRecord(int h, int s, int k, hairfarm::SegmentRecord* out) {
  const HairObject* o = hairAt(h);
  const std::vector<Point3>* strand = o ? at(o->strands, s) : nullptr;
  // Both ends must exist: with 4 points, k runs from 0 to 2. Otherwise the record stays untouched
  // and uncounted.
  if (!out || !strand || !at(*strand, k) || !at(*strand, k + 1)) return;
  segmentReads++;
  const Point3& a = (*strand)[size_t(k)];
  const Point3& b = (*strand)[size_t(k + 1)];
  const float start[3] = {a.x, a.y, a.z}, end[3] = {b.x, b.y, b.z};
  std::memcpy(out->start, start, sizeof start);
  std::memcpy(out->end, end, sizeof end);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (size_t i = 0; i + sizeof nan <= sizeof out->hairFarmOwn; i += sizeof nan)
    std::memcpy(out->hairFarmOwn + i, &nan, sizeof nan);
  out->startWidth = o->widthOf(s, k);
  out->endWidth = o->widthOf(s, k + 1);
}

Mtl* HairFarmObject::material(int h) {
  const HairObject* o = hairAt(h);
  return o ? o->material : nullptr;
}

int HairFarmObject::channelCount(int h) {
  const HairObject* o = hairAt(h);
  return o ? int(o->channels.size()) : 0;
}

float* HairFarmObject::strandCoordinates(float* uv, int h, int s, int c) {
  const HairObject* o = hairAt(h);
  if (!uv) return uv;
  const std::pair<float, float> v = o ? o->uvOf(s, c) : std::pair<float, float>(0, 0);
  uv[0] = v.first;
  uv[1] = v.second;
  return uv;
}

float HairFarmObject::wCoordinate(int h, int s, int k, float position, int c) {
  const HairObject* o = hairAt(h);
  if (!o) return 0;
  // Linear blend: w 0.2 at k and 0.6 at k + 1 with position 0.25 give 0.15 + 0.15 = 0.3.
  return o->wOf(s, k, c) * (1 - position) + o->wOf(s, k + 1, c) * position;
}

}  // namespace fakehf
