/*
 * Ties an object's creation, bounding boxes, rollout and cloning to whatever its class descriptor,
 * creation kind and parameter block provide. A drag runs from CMCB::proc through drag and
 * SetFloatParam to the block. GetLocalBoundBox reads the same parameters back by name, so the
 * kind's code must agree with the parameter names the block declares. FindParam serves both
 * directions, and a name no block has gives the fallback on reading and nothing on writing. The
 * open rollout is held in pmap, which guards against opening twice and is cleared on closing.
 */
#include "host/lights/lightmeter/CBaseComponent.h"

#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/IObjParam.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/RemapDir.h"

#include <cmath>

namespace {

// The box a creation kind spans through its size parameters.
Box3 kindBox(CBaseComponent& c, int kind, TimeValue t) {
  // The box is centred in x and y but stands on the plane z = 0: a cube of size 4 spans (-2, -2,
  // 0) to (2, 2, 4).
  Box3 box;
  if (kind == CBaseComponent::kCube) {
    ParamID id = -1;
    const float s = c.FindParam("iconsize", id) ? c.GetFloatParam("iconsize", t, 0) : c.GetFloatParam("size", t, 0);
    box += Point3(-s / 2, -s / 2, 0), box += Point3(s / 2, s / 2, s);
    return box;
  }
  const float w = c.GetFloatParam("width", t, 0), l = c.GetFloatParam("length", t, 0);
  // A rectangle has no height parameter of its own, so it takes a top of 1.
  const float top = kind == CBaseComponent::kBox ? c.GetFloatParam("height", t, 1) : 1;
  box += Point3(-w / 2, -l / 2, 0), box += Point3(w / 2, l / 2, top);
  return box;
}

TimeValue now() { return GetCOREInterface() ? GetCOREInterface()->GetTime() : 0; }

}  // namespace

CBaseComponent::CBaseComponent() = default;

CBaseComponent::~CBaseComponent() {
  if (pmap) DestroyMParamMap2(pmap);
}

const MCHAR* CBaseComponent::InitNodeName() {
  ClassDesc2* d = GetDescriptor();
  return d ? d->ClassName() : GetObjectName();
}

SClass_ID CBaseComponent::SuperClassID() {
  ClassDesc2* d = GetDescriptor();
  return d ? d->SuperClassID() : GEOMOBJECT_CLASS_ID;
}

Class_ID CBaseComponent::ClassID() {
  ClassDesc2* d = GetDescriptor();
  return d ? d->ClassID() : Class_ID();
}

// Without kByParameters the size lives in the node's matrix, so the local box is a unit cube
// standing on the plane; a point takes that box even with the bit set.
void CBaseComponent::GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) {
  const unsigned short code = GetCreateKind();
  const int kind = code & 0xFF;
  if (kind != kPoint && (code & kByParameters)) {
    box = kindBox(*this, kind, t);
    return;
  }
  box.Init();
  box += Point3(-0.5f, -0.5f, 0), box += Point3(0.5f, 0.5f, 1);
}

void CBaseComponent::GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
  Box3 local;
  GetLocalBoundBox(t, node, vpt, local);
  box.Init();
  const Matrix3 tm = node ? node->GetObjectTM(t) : Matrix3();
  // All eight corners are transformed because under a rotation any of them may become an extreme.
  for (int i = 0; i < 8; i++) box += local[i] * tm;
}

void CBaseComponent::BeginEditParams(IObjParam* ip, ULONG, Animatable*) {
  ClassDesc2* d = GetDescriptor();
  // An open map makes this return early; creating a second would lose the pointer to the first.
  if (!ip || !d || !pblock2 || pmap) return;
  ParamBlockDesc2* block = pblock2->GetDesc();
  ParamMap2UserDlgProc* proc = block->dlgProc ? block->dlgProc : &defaultDlgProc;
  // A procedure from the block description is not owned by this object, so it is told which object
  // it serves before the map opens.
  proc->SetThing(this);
  pmap = CreateMParamMap2(0, pblock2, ip, d->HInstance(), nullptr, nullptr, nullptr, block->dlg_template,
                          GetObjectName(), 0, proc, nullptr, kRolloutCategory);
}

void CBaseComponent::EndEditParams(IObjParam*, ULONG, Animatable*) {
  if (pmap) DestroyMParamMap2(pmap);
  pmap = nullptr;
}

// The host makes the copy from the class ids, so a derived class gets its own type. References are
// cloned through the remap before BaseClone runs, and an instance of an unrelated type is deleted
// and null returned.
ReferenceTarget* CBaseComponent::Clone(RemapDir& remap) {
  ClassDesc2* d = GetDescriptor();
  Interface* core = GetCOREInterface();
  Animatable* made = d && core ? core->CreateInstance(d->SuperClassID(), d->ClassID()) : nullptr;
  auto* copy = dynamic_cast<CBaseComponent*>(made);
  if (!copy) {
    if (made) made->DeleteThis();
    return nullptr;
  }
  for (int i = 0; i < NumRefs(); i++) copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
  BaseClone(this, copy, remap);
  return copy;
}

IParamBlock2* CBaseComponent::FindParam(const char* name, ParamID& id) {
  id = -1;
  for (int i = 0; i < NumParamBlocks(); i++) {
    IParamBlock2* b = GetParamBlock(i);
    const int index = b ? b->GetDesc()->NameToIndex(name) : -1;
    if (index < 0) continue;
    id = b->GetDesc()->IndextoID(index);
    return b;
  }
  return nullptr;
}

float CBaseComponent::GetFloatParam(const char* name, TimeValue t, float fallback) {
  ParamID id = -1;
  IParamBlock2* b = FindParam(name, id);
  if (!b) return fallback;
  float f = fallback;
  int i = 0;
  Interval valid = FOREVER;
  // The float read is tried first; if the block refuses it, an integer parameter is read and
  // converted, so 8 comes back as 8.0.
  if (b->GetValue(id, t, f, valid)) return f;
  if (b->GetValue(id, t, i, valid)) return float(i);
  return fallback;
}

void CBaseComponent::SetFloatParam(const char* name, TimeValue t, float v) {
  ParamID id = -1;
  // An integer parameter refuses the float and gets the nearest whole number, so 2.5 is stored as
  // 3.
  if (IParamBlock2* b = FindParam(name, id))
    if (!b->SetValue(id, t, v)) b->SetValue(id, t, int(std::lround(v)));
}

void CBaseComponent::SetMesh(const std::vector<float>& vertices, const std::vector<DWORD>& faces) {
  const size_t nv = vertices.size() / 3;
  mesh.setNumVerts(int(nv));
  for (size_t k = 0; k < nv; k++) mesh.setVert(int(k), Point3(vertices[3 * k], vertices[3 * k + 1], vertices[3 * k + 2]));
  std::vector<Face> kept;
  // A trailing group of fewer than five values is ignored. Leaving out a face moves the later ones
  // down, so mesh face numbers can differ from table rows.
  for (size_t f = 0; f + 5 <= faces.size(); f += 5) {
    if (faces[f] >= nv || faces[f + 1] >= nv || faces[f + 2] >= nv) continue;
    Face face;
    face.setVerts(faces[f], faces[f + 1], faces[f + 2]);
    face.setSmGroup(faces[f + 3]);
    const DWORD flags = faces[f + 4];
    face.setEdgeVisFlags(flags & Face::EDGE_A, flags & Face::EDGE_B, flags & Face::EDGE_C);
    kept.push_back(face);
  }
  mesh.setNumFaces(int(kept.size()));
  for (size_t f = 0; f < kept.size(); f++) mesh.faces[f] = kept[f];
}

void CBaseComponent::CMCB::drag(ViewExp* vpt, IPoint2 m, Matrix3& mat) {
  const unsigned short code = owner->GetCreateKind();
  const int kind = code & 0xFF;
  const Point3 p = vpt->SnapPoint(m, m, nullptr, SNAP_IN_3D);
  if (!(code & kByParameters)) {
    // The distance becomes a uniform scale about the first point: a drag by (3, 4, 0) scales by 5.
    const float d = (p - first).Length();
    mat = ScaleMatrix(Point3(d, d, d));
    mat.SetTrans(first);
    return;
  }
  if (kind == kCube) {
    ParamID id = -1;
    // The first point is the centre and the drag is half the side, so a drag of 5 gives a size of
    // 10.
    owner->SetFloatParam(owner->FindParam("iconsize", id) ? "iconsize" : "size", now(), 2 * (p - first).Length());
    return;
  }
  // The two points are opposite corners: from (0, 0) to (4, -2) gives width 4, length 2 and a
  // centre at (2, -1).
  mat.SetTrans((first + p) * 0.5f);
  owner->SetFloatParam("width", now(), std::fabs(p.x - first.x));
  owner->SetFloatParam("length", now(), std::fabs(p.y - first.y));
}

int CBaseComponent::CMCB::proc(ViewExp* vpt, int msg, int, int, IPoint2 m, Matrix3& mat) {
  if (!vpt) return CREATE_ABORT;
  const unsigned short code = owner->GetCreateKind();
  const int kind = code & 0xFF;
  switch (msg) {
    // Resetting the counter lets the next press start a new object.
    case MOUSE_ABORT: clicks = 0; return CREATE_ABORT;
    case MOUSE_POINT:
      if (clicks == 0) {
        first = vpt->SnapPoint(m, m, nullptr, SNAP_IN_3D);
        mat.IdentityMatrix();
        mat.SetTrans(first);
        if (kind == kPoint) return CREATE_STOP;
        clicks = 1;
        return CREATE_CONTINUE;
      }
      if (clicks == 1) {
        // The release ends the drag where it is.
        drag(vpt, m, mat);
        if (kind != kBox) {
          clicks = 0;
          return CREATE_STOP;
        }
        // The matrix at the end of the base drag is kept as the starting point for the height
        // moves.
        clicks = 2, secondScreen = m, atSecond = mat;
        return CREATE_CONTINUE;
      }
      // The third click only ends creation; the height stays as the last move set it.
      clicks = 0;
      return CREATE_STOP;
    case MOUSE_MOVE:
      if (clicks == 1) {
        drag(vpt, m, mat);
      } else if (clicks == 2) {
        // The height along the construction plane's normal: the world
        // width one pixel shows at the node, times the pixels moved up.
        const Point3 at = mat.GetTrans() * vpt->GetConstructionTM();
        const float perPixel = vpt->GetVPWorldWidth(at) / float(vpt->getGW()->getWinSizeX());
        // Screen y grows downwards, so moving up is positive: at 2 units a pixel, 30 pixels up
        // gives 60.
        const float h = float(secondScreen.y - m.y) * perPixel;
        if (code & kByParameters) {
          owner->SetFloatParam("height", now(), std::fabs(h));
        } else {
          // Each move starts again from the saved matrix; otherwise the height factors would
          // multiply from move to move.
          mat = atSecond;
          mat.SetRow(2, mat.GetRow(2) * h);
        }
      }
      return CREATE_CONTINUE;
    default: return CREATE_CONTINUE;
  }
}

INT_PTR CBaseComponent::DefaultDlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                                LPARAM lParam) {
  if (msg == WM_COMMAND) owner->OnCommand(int(LOWORD(wParam)));
  owner->OnMessage(hWnd, msg, wParam, lParam);
  return 0;
}

// The value is changed in place, with no second SetValue: with a maximum of 10, a minimum of 12
// becomes 10. Whichever type the other parameter reads as decides whether v.f or v.i is compared.
void CBaseComponent::MinMaxConstrain::Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int, TimeValue t) {
  auto* c = dynamic_cast<CBaseComponent*>(owner);
  IParamBlock2* b = c ? c->pblock2 : nullptr;
  if (!b || (id != minID && id != maxID)) return;
  const ParamID other = id == minID ? maxID : minID;
  const bool isMin = id == minID;
  float f = 0;
  int i = 0;
  Interval valid = FOREVER;
  if (b->GetValue(other, t, f, valid)) {
    if (isMin ? v.f > f : v.f < f) v.f = f;
  } else if (b->GetValue(other, t, i, valid)) {
    if (isMin ? v.i > i : v.i < i) v.i = i;
  }
}

void CBaseComponent::NRC::Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) {
  // The value goes on by reference, so OnParamSet can alter it; owners of another type are
  // ignored.
  if (auto* c = dynamic_cast<CBaseComponent*>(owner)) c->OnParamSet(v, id, tabIndex, t);
}
