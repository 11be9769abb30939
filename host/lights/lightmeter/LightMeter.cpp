/*
 * Builds the grid mesh and answers the host's calls on the meter: mesh, bounds, parameter changes
 * and rollout buttons. The block's values shape the mesh and decide which rollout controls are
 * enabled. The Calculate button and the scripted call each find a node and hand it to
 * Calculate(INode*), whose tables quantity and direction read back point by point. The measuring
 * plane uses the same grid builder, so its vertex k and the meter's share one column and row.
 */
#include "host/lights/lightmeter/LightMeter.h"

#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/InstanceMgr.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Renderer.h"
#include "platform/host/sdk/ScriptListener.h"

#include <cmath>

namespace {

// The most points along one side of a grid (the block's range of `wsegs` and `lsegs`).
constexpr int kMaxGridPoints = 1000;
// Map channels of the meter's mesh, and the one with its texture vertices.
constexpr int kMeterMapChannels = 3, kTextureChannel = 1;

}  // namespace

void buildMeterGrid(CBaseComponent& c, int n, int m, float W, float L) {
  // A count outside 2 to 1000 clears the mesh. One point would make n - 1 or m - 1 a zero divisor,
  // and the upper limit keeps the int products below small (at most 3 * 1000 * 1000).
  if (n < 2 || m < 2 || n > kMaxGridPoints || m > kMaxGridPoints) {
    c.SetMesh({}, {});
    return;
  }
  std::vector<float> verts;
  verts.reserve(size_t(3 * n * m));
  for (int k = 0; k < n * m; k++) {
    // With n = 3 and W = 10, k = 4 is column 1 of row 1, so x = 1 * 10 / 2 - 5 = 0.
    verts.push_back(float(k % n) * W / float(n - 1) - W / 2);
    verts.push_back(float(k / n) * L / float(m - 1) - L / 2);
    verts.push_back(0);
  }
  std::vector<DWORD> faces;
  faces.reserve(size_t(10 * (n - 1) * (m - 1)));
  constexpr DWORD kFirstTwoEdges = 3, kLastTwoEdges = 6, kSmoothing = 1;
  for (int cell = 0; cell < (n - 1) * (m - 1); cell++) {
    const DWORD x = DWORD(cell % (n - 1)), y = DWORD(cell / (n - 1)), N = DWORD(n);
    const DWORD a = y * N + x, b = y * N + x + 1, d = (y + 1) * N + x + 1, e = (y + 1) * N + x;
    // Five numbers a face: three corners, smoothing, edge flags. The flags leave the shared
    // diagonal a-d hidden. With n = 3, cell 2 gives a = 3, b = 4, d = 7, e = 6, hence the
    // triangles 3 4 7 and 3 7 6.
    faces.insert(faces.end(), {a, b, d, kSmoothing, kFirstTwoEdges, a, d, e, kSmoothing, kLastTwoEdges});
  }
  c.SetMesh(verts, faces);
  Mesh& mesh = c.mesh;
  if (mesh.getNumMaps() < kMeterMapChannels) mesh.setNumMaps(kMeterMapChannels);
  mesh.setMapSupport(kTextureChannel);
  MeshMap& map = mesh.Map(kTextureChannel);
  map.tv.resize(size_t(n * m));
  // Same order as the mesh's vertices, which lets the loop below reuse each face's vertex indices
  // as its texture indices.
  for (int k = 0; k < n * m; k++) map.tv[size_t(k)] = Point3(float(k % n) / float(n - 1), float(k / n) / float(m - 1), 0);
  for (size_t f = 0; f < mesh.faces.size(); f++) {
    const Face& face = mesh.faces[f];
    map.tf[f].setTVerts(face.v[0], face.v[1], face.v[2]);
  }
}

LightMeter::LightMeter() { descriptor()->MakeAutoParamBlocks(this); }

BaseInterface* LightMeter::GetInterface(Interface_ID id) {
  if (id == teskLightMeterInterfaceID()) return static_cast<FPMixinInterface*>(this);
  return CBaseComponent::GetInterface(id);
}

void LightMeter::BuildMesh(TimeValue t) {
  if (!pblock2) return;
  buildMeterGrid(*this, pblock2->GetInt(lm_wsegs, t), pblock2->GetInt(lm_lsegs, t), pblock2->GetFloat(lm_width, t),
                 pblock2->GetFloat(lm_length, t));
  // Valid at t alone, because the four values were read at t and may be animated.
  ivalid = Interval(t, t);
}

void LightMeter::GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
  CBaseComponent::GetLocalBoundBox(t, node, vpt, box);
  const float w = GetFloatParam("width", t, 0), l = GetFloatParam("length", t, 0);
  // Only the top is replaced, after the base class's call. A 30 by 40 grid has a diagonal of 50,
  // so the top is at 7.5.
  box.pmax.z = kMeterIconHeight * std::sqrt(w * w + l * l);
}

RefResult LightMeter::NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) {
  if (message == REFMSG_CHANGE && target == pblock2) {
    const ParamID changed = pblock2->LastNotifyParamID();
    if (changed == lm_colors || changed == lm_dispvalue) ApplyEnablingRule();
    CBaseComponent::NotifyRefChanged(changeInt, target, partID, message);
    return REF_SUCCEED;
  }
  return CBaseComponent::NotifyRefChanged(changeInt, target, partID, message);
}

void LightMeter::ApplyEnablingRule(IParamMap2* map) {
  if (!map) map = pmap;
  if (!map || !pblock2) return;
  // The daylight factor has a fixed scale, so log, min and max have no effect on it.
  const BOOL on = pblock2->GetInt(lm_colors) && pblock2->GetInt(lm_dispvalue) != kDaylightFactor;
  for (ParamID id : {lm_log, lm_min, lm_max}) map->Enable(id, on);
  for (int label : {kMinLabel, kMaxLabel}) EnableWindow(GetDlgItem(map->GetHWnd(), label), on);
}

void LightMeter::OnCommand(int controlID) {
  Interface* core = GetCOREInterface();
  // Measures at the first selected node; with none selected, the null makes Calculate(INode*)
  // return at once.
  if (controlID == kCalculateButton) Calculate(core && core->GetSelNodeCount() > 0 ? core->GetSelNode(0) : nullptr);
  if (controlID == kSaveButton) SaveCSVFromDialog(pmap ? pmap->GetHWnd() : nullptr);
}

void LightMeter::Calculate() {
  ULONG handle = 0;
  // The message carries the address of handle for a dependent node to fill in. If it stays 0,
  // there is no node and nothing is measured.
  NotifyDependents(FOREVER, PartID(reinterpret_cast<uintptr_t>(&handle)), REFMSG_GET_NODE_HANDLE);
  Interface* core = GetCOREInterface();
  INode* node = handle && core ? core->GetINodeByHandle(handle) : nullptr;
  if (!node) return;
  std::vector<INode*> instances;
  // Several instances only cause this message; the measurement still runs for the node found
  // above.
  if (IInstanceMgr* mgr = IInstanceMgr::GetInstanceMgr(); mgr && mgr->GetInstances(*node, instances) > 1)
    listenerPrint("More than one nodes are attached to the LightMeter instance, please invoke through the user "
                  "interface.\n");
  Calculate(node);
}

float LightMeter::quantity(int which, int k, TimeValue t) {
  // Indexed by MeterQuantity, so the order here must follow that enum.
  static const ParamID tables[] = {lm_total, lm_direct, lm_indirect, lm_daylight};
  if (!pblock2 || which < 0 || which > kDaylightFactor) return 0;
  const ParamID id = tables[which];
  return k >= 0 && k < pblock2->Count(id) ? pblock2->GetFloat(id, t, k) : 0;
}

Point3 LightMeter::direction(int which, int k, TimeValue t) {
  static const ParamID tables[] = {lm_total_dir, lm_direct_dir, lm_indirect_dir};
  // The daylight factor has no direction table, so index 3 gives the zero vector.
  if (!pblock2 || which < 0 || which > kIndirect) return Point3(0, 0, 0);
  const ParamID id = tables[which];
  return k >= 0 && k < pblock2->Count(id) ? pblock2->GetPoint3(id, t, k) : Point3(0, 0, 0);
}

void RendPlane::BuildMesh(TimeValue t) {
  // A mesh that has faces is kept, since a rebuild would drop the normals the calculation writes
  // into it. The four fields must be set before the first call.
  if (mesh.getNumFaces() == 0) buildMeterGrid(*this, wPoints, lPoints, width, length);
  ivalid = FOREVER;
}

void RendPlane::GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) {
  box.Init();
  box += Point3(-width / 2, -length / 2, -0.1f), box += Point3(width / 2, length / 2, 0.1f);
}
