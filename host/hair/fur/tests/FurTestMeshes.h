// Source meshes the fur tests grow fur on, a fur primitive expanded by
// hand down to its hair segments, and the hairs a render grows.
#pragma once
#include "geometry/hairstrands/HairStrand.h"
#include "host/hair/fur/FurInstances.h"
#include "host/hair/fur/FurPrimitive.h"
#include "host/hair/fur/TeskFur.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/host/trender/StaticMeshInfo.h"
#include "platform/host/trender/TeskCore.h"
#include "platform/testing/RecordingRaycaster.h"

#include <array>
#include <memory>
#include <vector>

// A source mesh: vertices, triangles (material index, selection), and
// texture channel 1 when uvs are given (one per vertex).
struct SourceMesh {
  std::vector<Point3> verts;
  std::vector<std::array<int, 3>> faces;
  std::vector<Point3> uvs;
  std::vector<int> materials;
  std::vector<int> selected;
};

// The mesh as a host triangle object (the caller's).
inline TriObject* triObjectOf(const SourceMesh& s) {
  TriObject* tri = CreateNewTriObject();
  Mesh& m = tri->mesh;
  m.setNumVerts(int(s.verts.size()));
  for (size_t i = 0; i < s.verts.size(); i++) m.setVert(int(i), s.verts[i]);
  m.setNumFaces(int(s.faces.size()));
  for (size_t f = 0; f < s.faces.size(); f++) {
    m.faces[f].setVerts(DWORD(s.faces[f][0]), DWORD(s.faces[f][1]), DWORD(s.faces[f][2]));
    if (f < s.materials.size()) m.faces[f].setMatID(MtlID(s.materials[f]));
  }
  m.FaceSel().SetSize(int(s.faces.size()));
  for (int f : s.selected) m.FaceSel().Set(f);
  if (!s.uvs.empty()) {
    m.setNumMaps(2);
    m.setMapSupport(1);
    m.Map(1).tv = s.uvs;
    for (size_t f = 0; f < s.faces.size(); f++)
      m.Map(1).tf[f].setTVerts(DWORD(s.faces[f][0]), DWORD(s.faces[f][1]), DWORD(s.faces[f][2]));
  }
  return tri;
}

inline TUtils::StaticMeshInfo meshInfoOf(const SourceMesh& s) {
  TriObject* tri = triObjectOf(s);
  TUtils::StaticMeshInfo info;
  info.init();
  info.update(nullptr, tri, 0, nullptr, 0);
  tri->DeleteMe();
  return info;
}

// Every strand a fully expanded primitive made, with the fur face it grew
// on, and their segments.
struct Grown {
  std::vector<TUtils::StaticHairStrand*> strands;
  std::vector<const TUtils::StaticFurFace*> strandFaces;
  std::vector<TUtils::GenericPrimitive*> segments;
};

inline Grown expandAll(StaticFurPrimitive& prim, TUtils::RecordingRaycaster& rc) {
  Grown g;
  rc.clear();
  prim.expand(nullptr, 0, &rc);
  const std::vector<TUtils::GenericPrimitive*> faces = rc.inserted;
  for (TUtils::GenericPrimitive* face : faces) {
    rc.clear();
    face->expand(nullptr, 0, &rc);
    const std::vector<TUtils::GenericPrimitive*> strands = rc.inserted;
    for (TUtils::GenericPrimitive* s : strands) {
      g.strands.push_back(static_cast<TUtils::StaticHairStrand*>(s));
      g.strandFaces.push_back(static_cast<const TUtils::StaticFurFace*>(face));
      rc.clear();
      s->expand(nullptr, 0, &rc);
      g.segments.insert(g.segments.end(), rc.inserted.begin(), rc.inserted.end());
    }
  }
  return g;
}

// Hair 0 of each of the first `faces` faces of the fur's source as a static
// render grows it at t (an empty one where the hair is culled), through the
// object's render side and an instance for `node`.
inline std::vector<std::vector<Point3>> renderedHairZero(TeskFur& fur, INode* node, TimeValue t, int faces) {
  TUtils::TeskCore core;
  ObjectState os(&fur);
  fur.init(os, node, &core);
  std::unique_ptr<TUtils::TRenderInstance> instance(fur.newRenderInstance(node, &core, 1));
  fur.renderBegin(t, &core);
  fur.frameBegin(t, &core);
  instance->renderBegin(t, &core);
  instance->frameBegin(t, &core);
  instance->compileGeometry(&core);
  std::vector<std::vector<Point3>> byFace(static_cast<size_t>(faces));
  auto* still = dynamic_cast<TeskFurInstance*>(instance.get());
  if (still && still->primitive) {
    StaticFurPrimitive& prim = *still->primitive;
    TUtils::RecordingRaycaster rc;
    const Grown g = expandAll(prim, rc);
    for (size_t k = 0; k < g.strands.size(); k++) {
      const TUtils::StaticHairStrand& s = *g.strands[k];
      const TUtils::StaticFurFace& face = *g.strandFaces[k];
      const int f = face.faceId - prim.firstId;
      if (s.strandId != face.firstStrandId || f < 0 || f >= faces) continue;
      for (int i = 0; i < s.vertexCount(); i++) {
        const TUtils::Vector& p = s.arrays.points[i];
        byFace[size_t(f)].push_back(Point3(p.x, p.y, p.z));
      }
    }
    prim.collapse(nullptr, 0, &rc);
  }
  instance->renderEnd(&core);
  fur.renderEnd(&core);
  return byFace;
}
