/*
 * Blends colours or normal perturbations at a shading point by its distance to gathered scene
 * geometry. Update copies the parameter block into members and collects triangles through gather
 * and addParticles; EvalColor and EvalNormalPerturb then read those members through the shared
 * evaluate template. A gathering clears treeBuilt, and the first evaluation after it builds the
 * tree under treeLock, so Update must come before evaluation and must not overlap it.
 * NotifyRefChanged sets validity to NEVER on a change, which makes the next Update read and gather
 * again. The remaining methods serve the host: texture slots, enabling of rollout controls,
 * cloning and saving.
 */
#include "host/textures/distance/TeskDistanceTex.h"

#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/LibraryCalls.h"
#include "platform/host/sdk/ParticleFlow.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/sdk/SystemInfo.h"
#include "platform/host/sdk/TriObject.h"

#include <vector>

using TeskDistance::Side;

namespace {

// Save writes these ids into the file, so changing one changes the saved format.
constexpr USHORT kBaseChunk = 0x4000, kMapChunk = 0x200;
// The host's message that the map answers with REF_STOP and nothing else.
constexpr RefMessage kStopMessage = 0x233;
// The search radius with a solid fill: everything.
constexpr float kSolidRadius = 1e17f;
// Past 1 + distance (or the solid radius) the default distance lies beyond it.
constexpr float kMissFactor = 1.01f;
// Below these multipliers a zone's texture, and the distance texture, are ignored.
constexpr float kMinZoneMultiplier = 0.001f;
constexpr float kMinDistanceMultiplier = 0.0001f;
// The multiplier parameters are percentages; Update turns 35 into 0.35 with this.
constexpr float kPercent = 0.01f;
// A particle's tetrahedron: its edge along each axis.
constexpr float kParticleEdge = 0.001f;

// The slots' texture and switch parameters and names.
constexpr ParamID kSlotMap[slotCount] = {dist_texmap_far, dist_texmap_near, dist_texmap_inside, dist_texmap_distance,
                                         dist_texmap_outside};
// This table and the two after it share kSlotMap's index: entry i must belong to slot i of
// TeskDistanceSlot, so a new slot needs an entry in each of them.
constexpr ParamID kSlotOn[slotCount] = {dist_texmap_far_on, dist_texmap_near_on, dist_texmap_inside_on,
                                        dist_texmap_distance_on, dist_texmap_outside_on};
constexpr ParamID kSlotMultiplier[slotCount] = {dist_texmap_far_multiplier, dist_texmap_near_multiplier,
                                                dist_texmap_inside_multiplier, dist_texmap_distance_multiplier,
                                                dist_texmap_outside_multiplier};
const char* const kSlotName[slotCount] = {"FarTexture", "NearTexture", "InsideTexture", "DistanceTexture",
                                          "OutsideTexture"};
// The order Update reads and updates them in.
constexpr int kUpdateOrder[slotCount] = {slotFar, slotNear, slotInside, slotOutside, slotDistance};

// The tree's build records: the processor count, fixed at load.
int processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return int(info.dwNumberOfProcessors);
}
const int kBuildRecords = processorCount();

// The flow module's GetPFObject, resolved once per process (null: particles are ignored).
GetPFObjectFunction particleObjectFunction() {
  // GetModuleHandleA finds only a module that is already loaded. The first result, null included,
  // is kept for the rest of the process.
  static const GetPFObjectFunction f = [] {
    HMODULE module = GetModuleHandleA(kParticleFlowModule);
    return module ? reinterpret_cast<GetPFObjectFunction>(GetProcAddress(module, kGetPFObjectSymbol)) : nullptr;
  }();
  return f;
}

// The groups of particle system `system` among `node` and its descendants,
// depth first, children from the last to the first.
void collectGroups(INode* node, INode* system, GetPFObjectFunction pf, std::vector<IParticleGroup*>& groups) {
  if (!node) return;
  if (Object* o = node->GetObjectRef())
    if (Object* flow = pf(o))
      if (auto* g = static_cast<IParticleGroup*>(flow->GetInterface(particleGroupInterfaceID())))
        if (g->GetParticleSystem() == system) groups.push_back(g);
  // With children A then B, the list holds the parent's group, then B's, then A's. addParticles
  // walks it backwards and so handles A, B and the parent in that order.
  for (int i = node->NumberOfChildren() - 1; i >= 0; i--) collectGroups(node->GetChildNode(i), system, pf, groups);
}

// a x wa + b x (1 - wa).
Color blend(const Color& a, float wa, const Color& b) {
  const float wb = 1.0f - wa;
  return Color(a.r * wa + b.r * wb, a.g * wa + b.g * wb, a.b * wa + b.b * wb);
}
Point3 blend(const Point3& a, float wa, const Point3& b) { return a * wa + b * (1.0f - wa); }

// The multiplier is the texture's share: at 0.25 a quarter of its colour is mixed with three
// quarters of the base. The texture's alpha is dropped.
Color zoneColor(const TeskDistanceTex::SubTexture& s, const Color& base, ShadeContext& sc) {
  if (!s.map || s.multiplier < kMinZoneMultiplier) return base;
  const AColor t = s.map->EvalColor(sc);
  return blend(Color(t.r, t.g, t.b), s.multiplier, base);
}

// There is no base to mix with here, so a zone without a usable texture contributes a zero vector
// and a texture's perturbation is simply scaled.
Point3 zonePerturbation(const TeskDistanceTex::SubTexture& s, ShadeContext& sc) {
  if (!s.map || s.multiplier < kMinZoneMultiplier) return Point3(0, 0, 0);
  return s.map->EvalNormalPerturb(sc) * s.multiplier;
}

}  // namespace

TeskDistanceTex::TeskDistanceTex() : faces(kBuildRecords) { classDesc()->MakeAutoParamBlocks(this); }

TeskDistanceTex::~TeskDistanceTex() = default;

Class_ID TeskDistanceTex::ClassID() { return classDesc()->ClassID(); }

void TeskDistanceTex::SetReference(int i, RefTargetHandle t) {
  // Anything other than null or a parameter block is ignored, which is what makes the static_cast
  // valid.
  if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) pblock = static_cast<IParamBlock2*>(t);
}

Texmap* TeskDistanceTex::GetSubTexmap(int i) {
  // An index outside the slots answers null instead of reading past kSlotMap.
  return pblock && i >= 0 && i < slotCount ? pblock->GetTexmap(kSlotMap[i], 0) : nullptr;
}

void TeskDistanceTex::SetSubTexmap(int i, Texmap* m) {
  if (pblock && i >= 0 && i < slotCount) pblock->SetValue(kSlotMap[i], 0, static_cast<ReferenceTarget*>(m));
}

int TeskDistanceTex::SubTexmapOn(int i) {
  return pblock && i >= 0 && i < slotCount ? pblock->GetInt(kSlotOn[i], 0) : 0;
}

CStr TeskDistanceTex::GetSubTexmapSlotName(int i) { return CStr(i >= 0 && i < slotCount ? kSlotName[i] : ""); }

void TeskDistanceTex::Update(TimeValue t, Interval& valid) {
  // The cache is reused while t lies inside validity. A particle system overrides that, because
  // its branch in gather adds nothing to validity that would tell when the particles change.
  if (pblock && (!validity.InInterval(t) || particleFlag)) {
    // Starts as wide as possible; each read below, and later gather, can only narrow it to the
    // time over which the cached state holds.
    validity = FOREVER;
    IParamBlock2* pb = pblock;
    pb->GetValue(dist_distance, t, distance, validity);
    pb->GetValue(dist_far_color, t, farColor, validity);
    pb->GetValue(dist_near_color, t, nearColor, validity);
    pb->GetValue(dist_inside_color, t, insideColor, validity);
    pb->GetValue(dist_inside_solid, t, insideSolid, validity);
    pb->GetValue(dist_outside_color, t, outsideColor, validity);
    pb->GetValue(dist_outside_solid, t, outsideSolid, validity);
    pb->GetValue(dist_tex_inside_separate_on, t, texInsideSeparateOn, validity);
    pb->GetValue(dist_tex_outside_separate_on, t, texOutsideSeparateOn, validity);
    // The switches, multipliers and textures do not narrow the interval.
    for (int slot : kUpdateOrder) {
      SubTexture& s = sub[slot];
      Interval ignored = FOREVER;
      int on = 1;
      pb->GetValue(kSlotOn[slot], t, on, ignored);
      pb->GetValue(kSlotMultiplier[slot], t, s.multiplier, ignored);
      s.on = on ? 1 : 0;
      s.multiplier *= kPercent;
      ReferenceTarget* m = nullptr;
      // Skipped for a switched-off slot, so its map ends up null and the evaluation needs no
      // separate test of the switch for the zones.
      if (on) pb->GetValue(kSlotMap[slot], t, m, ignored);
      s.map = m && m->SuperClassID() == TEXMAP_CLASS_ID ? static_cast<Texmap*>(m) : nullptr;
    }
    for (int slot : kUpdateOrder)
      if (sub[slot].map) sub[slot].map->Update(t, valid);
    gather(t);
  }
  valid &= validity;
}

// Called from Update only, which has already checked pblock and set validity to the interval that
// this method narrows further.
void TeskDistanceTex::gather(TimeValue t) {
  faces.reset();
  // Cleared together with the triangles, so that the next evaluation builds a tree for the new set
  // instead of querying with the old one.
  treeBuilt.store(0, std::memory_order_release);
  particleFlag = 0;
  const int n = pblock->Count(dist_objects);
  for (int i = 0; i < n; i++) {
    INode* node = pblock->GetINode(dist_objects, t, i);
    if (!node) continue;  // an empty entry (a node deleted from the scene, say)
    const ObjectState os = node->EvalWorldState(t, TRUE);
    Object* obj = os.obj;
    if (!obj) continue;
    // Conversion to a mesh is tried first; an object counts as a particle system only when it
    // cannot be converted.
    if (obj->CanConvertToType(triObjectClassID())) {
      Object* converted = obj->ConvertToType(t, triObjectClassID());
      if (!converted) continue;
      // Both the node's transform and the object's own shape narrow validity, so a moving or
      // deforming object makes a later Update gather again.
      const Matrix3 tm = node->GetObjTMAfterWSM(t, &validity);
      validity &= obj->ObjectValidity(t);
      if (converted->ClassID() == triObjectClassID()) faces.addMesh(static_cast<TriObject*>(converted)->GetMesh(), tm);
      treeBuilt.store(0, std::memory_order_release);
      // A conversion may hand back the object itself, which belongs to the scene; only a separate,
      // temporary result is deleted.
      if (converted != obj) converted->DeleteMe();
    } else if (obj->IsParticleSystem()) {
      particleFlag = 1;
      addParticles(node);
    }
  }
}

void TeskDistanceTex::addParticles(INode* system) {
  const GetPFObjectFunction pf = particleObjectFunction();
  Interface* core = GetCOREInterface();
  if (!pf || !core) return;
  std::vector<IParticleGroup*> groups;
  collectGroups(core->GetRootNode(), system, pf, groups);
  for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
    Object* container = (*g)->GetParticleContainer();
    if (!container) continue;
    auto* amount = static_cast<IParticleChannelAmountR*>(container->GetInterface(particleChannelAmountRInterfaceID()));
    auto* position = static_cast<IParticleChannelPoint3R*>(container->GetInterface(particleChannelPositionRInterfaceID()));
    // Both channels are needed: one gives the number of particles, the other their positions.
    if (!amount || !position) continue;
    for (int k = amount->Count() - 1; k >= 0; k--) {
      const Point3 a = position->GetValue(k);
      const Point3 b = a + Point3(kParticleEdge, 0, 0), c = a + Point3(0, kParticleEdge, 0),
                   d = a + Point3(0, 0, kParticleEdge);
      // Every face's normal points out of the tetrahedron.
      faces.addTriangle(a, c, b);
      faces.addTriangle(a, d, c);
      faces.addTriangle(a, b, d);
      faces.addTriangle(b, c, d);
    }
  }
}

Interval TeskDistanceTex::Validity(TimeValue t) {
  Interval scratch = FOREVER;
  // Refreshes the cache first, since the stored interval may belong to another time or be NEVER
  // after a change.
  Update(t, scratch);
  return validity;
}

void TeskDistanceTex::Reset() {
  // Makes the next Update read the block again whatever its time.
  validity = NEVER;
  classDesc()->Reset(this, TRUE, TRUE);
}

// Carries the distance logic for both results. `zone` is called with a slot and its plain colour
// and returns that zone's Value, so the colour and perturbation versions cannot drift apart in how
// they choose zones.
template <class Value, class ZoneValue>
Value TeskDistanceTex::evaluate(ShadeContext& sc, ZoneValue zone) {
  const Point3 wp = sc.PointTo(sc.P(), REF_WORLD);
  const TUtils::Vector p(wp.x, wp.y, wp.z);
  // A solid fill must know the side at any distance, hence the huge radius; its square, 1e34,
  // still fits in a float. Otherwise the extra 1 lets the search reach slightly beyond the fade
  // distance.
  const float radius = (insideSolid || outsideSolid) ? kSolidRadius : 1.0f + distance;

  if (!treeBuilt.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(treeLock);
    // Another thread may have built the tree while this one waited for the lock. The release store
    // below pairs with the acquire load above, so a thread that sees 1 also sees the finished
    // tree.
    if (!treeBuilt.load(std::memory_order_relaxed)) {
      faces.build();
      treeBuilds.fetch_add(1, std::memory_order_relaxed);
      treeBuilt.store(1, std::memory_order_release);
    }
  }

  float fade = distance;
  const SubTexture& dt = sub[slotDistance];
  if (dt.map && dt.on && dt.multiplier > kMinDistanceMultiplier) {
    const float v = dt.map->EvalMono(sc);
    // The multiplier sets how far the texture may pull the distance: with distance 10, multiplier
    // 0.5 and v 0.2 the factor is 0.6 and fade becomes 6. The search radius keeps using the
    // unscaled distance.
    fade = distance * (1.0f - dt.multiplier + dt.multiplier * v);
  }

  // Stands when the search is skipped: with distance 10 and no solid fill the radius is 11 and d
  // is 11.11, so an unscaled fade of 10 gives the far zone.
  float d = kMissFactor * radius;
  Side side = Side::none;
  // A cheap rejection: when the box around all faces is farther away than the radius, no face can
  // be within it. The root test covers an empty set.
  if (faces.hasRoot() && faces.boxDistanceSqr(p) <= radius * radius) {
    const TeskDistance::NearestSurface n = faces.nearest(p, radius);
    d = n.distance;
    side = n.side;
  }

  // A solid zone needs its separate switch as well, and returns before the fade, so the distance
  // has no influence on it.
  if (side == Side::inside && insideSolid && texInsideSeparateOn) return zone(slotInside, insideColor);
  if (side == Side::outside && outsideSolid && texOutsideSeparateOn) return zone(slotOutside, outsideColor);
  const float e = d / fade;
  // Written as a negation so that NaN also counts as far: a point on a face with a fade of 0 gives
  // 0 / 0.
  if (!(e < 1.0f)) return zone(slotFar, farColor);
  const Value far = zone(slotFar, farColor);
  const Value near = side == Side::inside && texInsideSeparateOn    ? zone(slotInside, insideColor)
                     : side == Side::outside && texOutsideSeparateOn ? zone(slotOutside, outsideColor)
                                                                      : zone(slotNear, nearColor);
  // e is the far share: at d = 2.5 and fade = 10 it is 0.25, so the result is a quarter far and
  // three quarters near, inside or outside. On the surface e is 0 and the far zone has no weight.
  return blend(far, e, near);
}

AColor TeskDistanceTex::EvalColor(ShadeContext& sc) {
  const Color c = evaluate<Color>(sc, [&](int slot, const Color& base) { return zoneColor(sub[slot], base, sc); });
  // The result is fully opaque, whatever alpha the textures have.
  return AColor(c.r, c.g, c.b, 1.0f);
}

Point3 TeskDistanceTex::EvalNormalPerturb(ShadeContext& sc) {
  // Zones blend just as the colours do: if only the near zone has a texture, e = 0.25 leaves 0.75
  // of its scaled perturbation.
  return evaluate<Point3>(sc, [&](int slot, const Color&) { return zonePerturbation(sub[slot], sc); });
}

// With i on and o off, the inside controls are enabled, the outside ones disabled, and near and
// far stay enabled; those two are disabled only when both switches are on. Parameters not listed
// are enabled in every case.
bool TeskDistanceTex::enabledBySeparateSwitches(ParamID param, bool i, bool o) {
  switch (param) {
    case dist_inside_solid:
    case dist_inside_color:
    case dist_texmap_inside:
    case dist_texmap_inside_on:
    case dist_texmap_inside_multiplier: return i;
    case dist_outside_solid:
    case dist_outside_color:
    case dist_texmap_outside:
    case dist_texmap_outside_on:
    case dist_texmap_outside_multiplier: return o;
    case dist_far_color:
    case dist_near_color:
    case dist_texmap_far:
    case dist_texmap_far_on:
    case dist_texmap_far_multiplier:
    case dist_texmap_near:
    case dist_texmap_near_on:
    case dist_texmap_near_multiplier: return !(i && o);
    default: return true;
  }
}

void TeskDistanceTex::applyEnableRule() {
  if (!pblock || (!basicRollout && !texturesRollout)) return;
  // Read from the block rather than the cached members, because NotifyRefChanged calls this before
  // an Update has refreshed them.
  const bool i = pblock->GetInt(dist_tex_inside_separate_on, 0) != 0;
  const bool o = pblock->GetInt(dist_tex_outside_separate_on, 0) != 0;
  for (ParamID p : {dist_inside_solid, dist_inside_color, dist_outside_solid, dist_outside_color, dist_far_color,
                    dist_near_color, dist_texmap_inside, dist_texmap_inside_on, dist_texmap_inside_multiplier,
                    dist_texmap_outside, dist_texmap_outside_on, dist_texmap_outside_multiplier, dist_texmap_far,
                    dist_texmap_far_on, dist_texmap_far_multiplier, dist_texmap_near, dist_texmap_near_on,
                    dist_texmap_near_multiplier}) {
    const BOOL on = enabledBySeparateSwitches(p, i, o) ? TRUE : FALSE;
    if (basicRollout) basicRollout->Enable(p, on);
    if (texturesRollout) texturesRollout->Enable(p, on);
  }
}

RefResult TeskDistanceTex::NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) {
  if (message == kStopMessage) return REF_STOP;
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  // Set before the target is examined, so a change message from any target discards the cache,
  // while the interface work below is for the block alone.
  validity = NEVER;
  if (target != pblock || !pblock) return REF_SUCCEED;
  const ParamID changed = pblock->LastNotifyParamID();
  switch (changed) {
    case dist_texmap_far:
    case dist_texmap_near:
    case dist_texmap_inside:
    case dist_texmap_distance:
    case dist_texmap_outside:
      if (texturesRollout) texturesRollout->Invalidate(changed);
      break;
    case dist_tex_inside_separate_on:
    case dist_tex_outside_separate_on: applyEnableRule(); break;
    default: break;
  }
  classDesc()->InvalidateUI(pblock->GetDesc(), changed);
  return REF_SUCCEED;
}

ReferenceTarget* TeskDistanceTex::Clone(RemapDir& remap) {
  // Only the MtlBase part is assigned in the next statement; the mutex and the atomics make the
  // class as a whole impossible to copy.
  auto* copy = new TeskDistanceTex;
  *static_cast<MtlBase*>(copy) = *this;
  BaseClone(this, copy, remap);
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  // The cached values and triangles are not carried over, so the copy has to fill them from its
  // own block in its first Update.
  copy->validity = NEVER;
  return copy;
}

IOResult TeskDistanceTex::Save(ISave* isave) {
  isave->BeginChunk(kBaseChunk);
  const IOResult r = MtlBase::Save(isave);
  isave->EndChunk();
  // Checked after EndChunk, so the chunk is closed even when the base class fails to save.
  if (r != IO_OK) return r;
  // This chunk is written empty; it holds no data of the map.
  isave->BeginChunk(kMapChunk);
  isave->EndChunk();
  return IO_OK;
}
