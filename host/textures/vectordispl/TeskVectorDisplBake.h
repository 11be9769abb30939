// The vector-displacement bake material "TeskVectorDisplBake". Rendered on
// a base object, it finds for each shading point the point of the target
// object (`target_geometry`) with the same texture coordinates in
// `map_channel`, and shades the vector from the point to it, in the base
// surface's uvw basis, as a colour: (d.x / a / 2 + 0.5, d.y / a / 2 + 0.5,
// (d.z - h) / a) for the amount a and the shift h. The target's normal
// there, in the basis (U, -V, W), goes to render channel 131. Only under
// the renderer's shade context; elsewhere the output stays as it is.
//
// At each Update the target's mesh is copied (StaticMeshInfo) and its
// faces placed in texture space, (u, v) x 1024, mirrored faces a layer
// below the others, in a uv-space face tree; a shading point's texture
// point is one ray walk through it, so a mirrored face wins over an
// unmirrored one at the same texture point. No hit, a target without the
// channel, a degenerate basis: d = (0, 0, 0). An amount of 0 (or one whose
// quotient overflows) gives the no-hit colour (0.5, 0.5, 0.5). A cleared or
// deleted target keeps the faces and the copy of its mesh last gathered.
//
// Ownership: the material owns its block (reference 0), the mesh copy and
// the tree. Threads: Shade on every render thread at once, reading the
// cached values, the mesh and the built tree; Update rebuilds them on the
// host's main thread while nothing shades.
#pragma once
#include "geometry/facetrees/SDTree.h"
#include "host/textures/vectordispl/OneBlockShell.h"
#include "platform/host/sdk/Mtl.h"
#include "platform/host/trender/StaticMeshInfo.h"

enum TeskVectorDisplBakeParam : ParamID {
  vdb_map_channel = 0,
  vdb_target_geometry = 1,
  vdb_displacement_amount = 2,
  vdb_displacement_shift = 3,
};

class TeskVectorDisplBake : public OneBlockShell<hostkit::SkeletonShell<Mtl>, TeskVectorDisplBake> {
public:
  typedef TUtils::SDTree<TUtils::TexFace, 20000, 20000> FaceTree;
  static constexpr const char* kBlockTitle = "TeskVectorDisplBake Parameters";

  ~TeskVectorDisplBake() override;
  static ClassDesc2* classDesc();

  void GetClassName(CStr& s) override { s = CStr("TeskVectorDisplBake"); }
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  void Update(TimeValue t, Interval& valid) override;

  Color GetAmbient(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  Color GetDiffuse(int, BOOL) override { return Color(0.5f, 0.5f, 0.5f); }
  Color GetSpecular(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  float GetShininess(int, BOOL) override { return 0.0f; }
  float GetShinStr(int, BOOL) override { return 0.0f; }
  float GetXParency(int, BOOL) override { return 0.0f; }
  BOOL GetSelfIllumColorOn(int, BOOL) override { return TRUE; }
  float GetSelfIllum(int, BOOL) override { return 0.0f; }
  Color GetSelfIllumColor(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  float WireSize(int, BOOL) override { return 0.0f; }
  void SetAmbient(Color, TimeValue) override {}
  void SetDiffuse(Color, TimeValue) override {}
  void SetSpecular(Color, TimeValue) override {}
  void SetShininess(float, TimeValue) override {}
  int VPDisplaySubMtl() override { return -1; }
  float EvalDisplacement(ShadeContext&) override { return 0.0f; }
  Interval DisplacementValidity(TimeValue) override { return FOREVER; }
  void Shade(ShadeContext& sc) override;

  // No sub-maps.
  int SubTexmapOn(int) override { return 1; }

  // The target's texture point (u, v) of the cached channel: the face and
  // the weights of its corners 0, 1, 2; -1 when no gathered face covers it.
  int lookUp(float u, float v, Point3& weights) const;
  // How many target faces the last gathering placed.
  int gatheredFaces() const { return tree.faces.countUnlocked(); }

  // What the last Update cached.
  int mapChannel = 1;
  INode* target = nullptr;
  float amount = 1.0f, shift = -0.5f;
  TUtils::StaticMeshInfo meshInfo;

private:
  void gatherFaces();
  FaceTree tree;
};
