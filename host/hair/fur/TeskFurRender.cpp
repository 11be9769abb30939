// TeskFur's render side (TRenderObject): the source mesh at the reference
// frame with its face areas, the mesh of each frame (or its motion-blur
// samples) kept while its validity holds, and the render instances.
#include "host/hair/fur/FurInstances.h"
#include "host/hair/fur/TeskFur.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/trender/TeskCore.h"

using TUtils::StaticMeshInfo;
using TUtils::TeskCore;
using TUtils::TRenderInstance;
using TUtils::TRenderObject;

namespace {

Point3 cross(const Point3& a, const Point3& b) {
  return Point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Whether the motion blur of the render is on.
bool motionBlurOn(TeskCore* core) { return core && core->getSequenceData().motionBlur; }

}  // namespace

int TeskFur::init(ObjectState& os, INode* n, TeskCore* c) {
  TRenderObject::init(os, n, c);
  referenceFaceCount = 0;
  referenceAreas.reset();
  return 1;
}

TRenderInstance* TeskFur::newRenderInstance(INode* n, TeskCore* c, int index) {
  if (motionBlurOn(c)) return new MovingTeskFurInstance(this, n, c, index);
  return new TeskFurInstance(this, n, c, index);
}

INode* TeskFur::sourceNodeAt(TimeValue t) const {
  return paramsBlock ? paramsBlock->GetINode(fp_sourceNode, t) : nullptr;
}

void TeskFur::renderBegin(TimeValue t, TeskCore* c) {
  TRenderObject::renderBegin(t, c);
  validity.SetEmpty();
  meshInfo.init();
  // A host exception while reading the source ends the read; what was
  // read stays and the render goes on with it, and the validity is left
  // empty so that a later frame reads again (a failed read is never taken
  // as holding).
  try {
    INode* source = sourceNodeAt(0);
    if (!source) return;
    const TimeValue r = paramsBlock->GetInt(fp_referenceFrame, t);
    ObjectState os = source->EvalWorldState(r, TRUE);
    validity = os.Validity(r);
    meshInfo.update(source, os.obj, r, c, 0);
    sampleTimes.reset();
    sampleMeshInfos.reset();
    sampleCount = 0;
    const Mesh& mesh = meshInfo.mesh;
    const int n = mesh.getNumFaces();
    referenceAreas = std::make_unique<float[]>(size_t(n > 0 ? n : 0));
    referenceFaceCount = n;
    for (int f = 0; f < n; f++) {
      const DWORD* v = mesh.faces[size_t(f)].v;
      const int nv = mesh.getNumVerts();
      if (int(v[0]) >= nv || int(v[1]) >= nv || int(v[2]) >= nv) {
        referenceAreas[size_t(f)] = 0;
        continue;
      }
      const Point3 a = mesh.getVert(int(v[0])), b = mesh.getVert(int(v[1])), d = mesh.getVert(int(v[2]));
      referenceAreas[size_t(f)] = 0.5f * cross(b - a, d - a).Length();
    }
  } catch (...) {
    // What was read stays; nothing is taken as valid, so the frame reads again.
    validity.SetEmpty();
  }
}

void TeskFur::renderEnd(TeskCore* c) {
  TRenderObject::renderEnd(c);
  meshInfo.freeMem();
  referenceAreas.reset();
  referenceFaceCount = 0;
  sampleTimes.reset();
  sampleMeshInfos.reset();
  sampleCount = 0;
}

void TeskFur::frameBegin(TimeValue t, TeskCore* c) {
  TRenderObject::frameBegin(t, c);
  if (motionBlurOn(c)) {
    const double s = c->getFrameData().start, e = c->getFrameData().end;
    if (sampleCount == 0 || !validity.InInterval(TimeValue(s)) || !validity.InInterval(TimeValue(e)))
      readSamples(c, s, e);
  } else if (!validity.InInterval(t)) {
    try {
      if (INode* source = sourceNodeAt(0)) {
        ObjectState os = source->EvalWorldState(t, TRUE);
        validity = os.Validity(t);
        meshInfo.update(source, os.obj, t, c, 0);
      }
    } catch (...) {
      // A failed read holds for no time: the next frame tries again.
      validity.SetEmpty();
    }
  }
  Interval forever = FOREVER;
  IParamBlock2* maps = mapsBlock;
  static const ParamID order[][2] = {
      {fp_map_length_on, fp_map_length},   {fp_map_direction_on, fp_map_direction},
      {fp_map_bend_on, fp_map_bend},       {fp_map_gravity_on, fp_map_gravity},
      {fp_map_density_on, fp_map_density}, {fp_map_thickness_on, fp_map_thickness},
      {fp_map_initialDirection_on, fp_map_initialDirection}};
  for (const auto& m : order) {
    if (!maps || !maps->GetInt(m[0], t)) continue;
    if (Texmap* map = maps->GetTexmap(m[1], t)) map->Update(t, forever);
  }
}

void TeskFur::readSamples(TeskCore* c, double s, double e) {
  int n = getNumGeometrySamples(c, 0);
  if (n < 2) n = 2;
  sampleTimes.reset();
  sampleMeshInfos.reset();
  sampleCount = 0;
  INode* source = sourceNodeAt(0);
  if (!source) return;
  sampleTimes = std::make_unique<TimeValue[]>(size_t(n));
  sampleMeshInfos = std::make_unique<StaticMeshInfo[]>(size_t(n));
  try {
    for (int i = 0; i < n; i++) {
      const auto ti = TimeValue((e - s) * double(i) / double(n - 1) + s);
      ObjectState os = source->EvalWorldState(ti, TRUE);
      if (i == 0) validity = os.Validity(ti);
      sampleTimes[size_t(i)] = ti;
      sampleMeshInfos[size_t(i)].init();
      sampleMeshInfos[size_t(i)].update(source, os.obj, ti, c, 1);
      sampleCount = i + 1;
    }
  } catch (...) {
    // The samples read so far render; the next frame reads them again.
    validity.SetEmpty();
  }
}

StaticMeshInfo* TeskFur::meshInfoAt(TimeValue t) {
  if (sampleCount < 1 || !sampleMeshInfos) return &meshInfo;
  if (t <= sampleTimes[0]) return &sampleMeshInfos[0];
  for (int i = 0; i < sampleCount - 1; i++)
    if (t < (sampleTimes[size_t(i)] + sampleTimes[size_t(i + 1)]) / 2) return &sampleMeshInfos[size_t(i)];
  return &sampleMeshInfos[size_t(sampleCount - 1)];
}
