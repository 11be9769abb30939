// A mesh object with one parameter block (the block is its reference 0):
// the class builds its mesh (BuildMesh) from the block whenever the mesh's
// validity does not hold the time asked; the host draws that mesh in the
// viewports when OKtoDisplay allows and renders GetRenderMesh. A change of
// the block invalidates the mesh. On the host heap, owned by its node;
// main thread.
#pragma once
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/Mesh.h"
#include "platform/host/sdk/Object.h"
#include "platform/host/sdk/ViewExp.h"

class SimpleObject2 : public GeomObject {
public:
  IParamBlock2* pblock2 = nullptr;
  Mesh mesh;
  Interval ivalid = NEVER;

  // Fills `mesh` for t and sets ivalid.
  virtual void BuildMesh(TimeValue t) = 0;
  // Whether the host's own drawing of the mesh is wanted.
  virtual BOOL OKtoDisplay(TimeValue t) { return TRUE; }
  // Builds the mesh when it does not hold at t.
  void UpdateMesh(TimeValue t) {
    if (!ivalid.InInterval(t)) BuildMesh(t);
  }
  // The mesh the renderer takes at t; needDelete: the caller deletes it (never here).
  Mesh* GetRenderMesh(TimeValue t, INode* node, BOOL& needDelete) override {
    UpdateMesh(t);
    needDelete = FALSE;
    return &mesh;
  }

  Interval ObjectValidity(TimeValue t) override {
    UpdateMesh(t);
    return ivalid;
  }
  // The mesh's visible edges in the line colour, under the node's object transform.
  int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override {
    if (!node || !vpt || !OKtoDisplay(t)) return 0;
    UpdateMesh(t);
    GraphicsWindow* gw = vpt->getGW();
    gw->setTransform(node->GetObjectTM(t));
    for (const Face& f : mesh.faces)
      for (int k = 0; k < 3; k++) {
        if (!f.getEdgeVis(k) || f.v[k] >= mesh.verts.size() || f.v[(k + 1) % 3] >= mesh.verts.size()) continue;
        const Point3 edge[2] = {mesh.verts[f.v[k]], mesh.verts[f.v[(k + 1) % 3]]};
        gw->polyline(2, edge, nullptr, FALSE, nullptr);
      }
    return 0;
  }
  void GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override {
    UpdateMesh(t);
    box.Init();
    for (const Point3& p : mesh.verts) box += p;
  }
  // The local box's corners through the node's object transform.
  void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override {
    Box3 local;
    GetLocalBoundBox(t, node, vpt, local);
    box.Init();
    if (local.IsEmpty()) return;
    const Matrix3 tm = node ? node->GetObjectTM(t) : Matrix3();
    for (int i = 0; i < 8; i++) box += local[i] * tm;
  }

  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock2 : nullptr; }
  void SetReference(int i, RefTargetHandle target) override {
    if (i == 0) pblock2 = static_cast<IParamBlock2*>(target);
  }
  int NumParamBlocks() override { return pblock2 ? 1 : 0; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock2 : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return pblock2 && pblock2->ID() == id ? pblock2 : nullptr; }
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override {
    if (message == REFMSG_CHANGE && target == pblock2) ivalid = NEVER;
    return REF_SUCCEED;
  }
};
