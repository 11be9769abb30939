/*
 * Turns a fur node into on-demand primitives for the ray server, either one static primitive or
 * one moving primitive per interval between geometry samples. frameBegin places the source mesh in
 * the world, compileGeometry builds primitives and shade objects on those placed meshes, and
 * renderEnd drops them. The calls must come in that order, because the primitives are given
 * pointers to meshes and shade objects the instance owns. Without a source node no fur is built.
 */
#include "host/hair/fur/FurInstances.h"

#include "host/hair/fur/TeskFur.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/trender/TeskCore.h"

#include <algorithm>

using TUtils::HostRayServer;
using TUtils::StaticTransformedMesh;
using TUtils::TeskCore;
using TUtils::TRenderInstance;

namespace {

// Ticks a geometry sample lies after a frame for the velocity channels.
constexpr TimeValue nextTimeTicks = 8;

}  // namespace

FurInstance::FurInstance(TeskFur* f, INode* n, TeskCore* c, int index, int m) : fur(f) {
  init(f, n, c, index);
  motion = m;
}

// Null when the fur, its parameter block or the chosen node is absent; callers take that as
// nothing to grow on.
INode* FurInstance::sourceNode(TimeValue t) const {
  return fur && fur->paramsBlock ? fur->paramsBlock->GetINode(fp_sourceNode, t) : nullptr;
}

void FurInstance::readWChannel() {
  IParamBlock2* pb = fur ? fur->paramsBlock : nullptr;
  generateW = pb ? pb->GetInt(fp_generateWcoord, time) : 0;
  wChannel = pb ? pb->GetInt(fp_wChannel, time) : 0;
}

TeskFurInstance::TeskFurInstance(TeskFur* f, INode* n, TeskCore* c, int index) : FurInstance(f, n, c, index, 0) {}

void TeskFurInstance::frameBegin(TimeValue t, TeskCore* c) {
  TRenderInstance::frameBegin(t, c);
  // The instance shows an empty mesh of its own, since the hairs reach the renderer through the
  // ray server. It is set before the early return so that it holds without a source too.
  mesh = &emptyMesh;
  INode* source = sourceNode(t);
  if (!source) return;
  hasNextTM = 0;
  // The second transform is sampled only when a velocity channel will use it; otherwise the
  // current one stands in for it below.
  if (c && (c->getSequenceData().hasRenderChannel(TUtils::renderChannelHostVelocity) ||
            c->getSequenceData().hasRenderChannel(TUtils::renderChannelVelocity))) {
    nextTM = source->GetObjTMAfterWSM(t + nextTimeTicks);
    hasNextTM = 1;
  }
  objToWorld = source->GetObjTMAfterWSM(t);
  transformedMesh.init(objToWorld, &fur->meshInfo, hasNextTM ? nextTM : objToWorld, source->GetMtl(), baseTM, 0);
  const Matrix3 worldToCam = c ? TUtils::hostMatrix(c->getFrameData().worldToCam) : Matrix3();
  // Object to world comes first, then world to camera; Matrix3 products apply from left to right.
  objToCam = objToWorld * worldToCam;
}

int TeskFurInstance::compileGeometry(TeskCore* c) {
  // Dropped before the early return, so a compile without a source leaves no primitive from an
  // earlier one.
  primitive.reset();
  shadeData.bind(this);
  shadeInstance.bind(this);
  if (!c || !sourceNode(time)) return 0;
  readWChannel();
  shadeData.mesh = &transformedMesh;
  shadeData.generateW = generateW;
  shadeData.wChannel = wChannel;
  shadeInstance.place(&transformedMesh, nullptr, &transformedMesh, 0, 1, c->getFrameData().sceneOffset);
  FurParams params;
  fur->readFurParams(params, time);
  primitive = std::make_unique<StaticFurPrimitive>();
  primitive->setUp(params, c, &transformedMesh, nullptr, 0, 0, FurHitObjects{&shadeData, &shadeInstance, &shadeData});
  HostRayServer* server = c->getSequenceData().rayServer;
  // The server receives a raw pointer, so the primitive has to stay alive until renderEnd.
  return server ? server->addStaticOnDemand(primitive.get(), 0, server->getCurrentId()) : 0;
}

void TeskFurInstance::renderEnd(TeskCore* c) {
  TRenderInstance::renderEnd(c);
  primitive.reset();
}

MovingTeskFurInstance::MovingTeskFurInstance(TeskFur* f, INode* n, TeskCore* c, int index)
    : FurInstance(f, n, c, index, 1) {}

void MovingTeskFurInstance::frameBegin(TimeValue t, TeskCore* c) {
  TRenderInstance::frameBegin(t, c);
  mesh = &emptyMesh;
  // At least two samples are needed to form an interval, and the division by sampleCount - 1 below
  // relies on it. A count above 1 on the fur overrides the renderer's.
  sampleCount = std::max(2, getNumGeometrySamples(c));
  if (fur->sampleCount > 1) sampleCount = fur->sampleCount;
  transformedMeshes.reset();
  INode* source = sourceNode(t);
  if (!source || !c) return;
  const double s = c->getFrameData().start, e = c->getFrameData().end;
  // The instance's own transform is taken at the start of the frame data's interval, not at t.
  objToWorld = source->GetObjTMAfterWSM(TimeValue(s));
  objToCam = objToWorld * TUtils::hostMatrix(c->getFrameData().worldToCam);
  transformedMeshes = std::make_unique<StaticTransformedMesh[]>(size_t(sampleCount));
  for (int i = 0; i < sampleCount; i++) {
    const float f = float(i) / float(sampleCount - 1);
    // Spreads the samples evenly with both ends included: from 0 to 160 ticks, 3 samples fall at
    // 0, 80 and 160.
    const auto ti = TimeValue((e - s) * double(f) + s);
    const Matrix3 m = source->GetObjTMAfterWSM(ti);
    // The mesh and transform are both read at the sample's time, so deformation and node motion
    // are captured together. The same matrix serves as the next one, as motion comes from the
    // following sample.
    transformedMeshes[size_t(i)].init(m, fur->meshInfoAt(ti), m, source->GetMtl(), baseTM, f);
  }
}

int MovingTeskFurInstance::compileGeometry(TeskCore* c) {
  primitives.reset();
  primitiveCount = 0;
  if (!c || !sourceNode(time) || !transformedMeshes || sampleCount < 2) return 0;
  readWChannel();
  // Three samples give two primitives, covering 0 to 0.5 and 0.5 to 1.
  primitiveCount = sampleCount - 1;
  primitives = std::make_unique<MovingFurPrimitive[]>(size_t(primitiveCount));
  // These arrays are allocated at full size before the loop because the primitives receive
  // addresses of their elements, which must not move.
  shadeInstances = std::make_unique<FurShadeInstance<1>[]>(size_t(primitiveCount));
  shadeDatas = std::make_unique<FurShadeData<1>[]>(size_t(primitiveCount));
  HostRayServer* server = c->getSequenceData().rayServer;
  FurParams params;
  fur->readFurParams(params, time);
  for (int i = 0; i < primitiveCount; i++) {
    const float ta = float(i) / float(sampleCount - 1), tb = float(i + 1) / float(sampleCount - 1);
    const StaticTransformedMesh* a = &transformedMeshes[size_t(i)];
    // The end mesh of one interval is the start mesh of the next, and both times come from the
    // same division, so neighbours meet without a gap.
    const StaticTransformedMesh* b = &transformedMeshes[size_t(i + 1)];
    FurShadeData<1>& data = shadeDatas[size_t(i)];
    FurShadeInstance<1>& shading = shadeInstances[size_t(i)];
    data.bind(this);
    shading.bind(this);
    data.mesh = a;
    data.generateW = generateW;
    data.wChannel = wChannel;
    // The third mesh is the first sample for every interval, while the first two are the
    // interval's own ends.
    shading.place(a, b, &transformedMeshes[0], ta, tb, c->getFrameData().sceneOffset);
    primitives[size_t(i)].setUp(params, c, a, b, ta, tb, FurHitObjects{&data, &shading, &data});
    if (server) server->addMovingOnDemand(&primitives[size_t(i)], 0, server->getCurrentId());
  }
  return primitiveCount;
}

void MovingTeskFurInstance::renderEnd(TeskCore* c) {
  TRenderInstance::renderEnd(c);
  // The primitives go first, as they were given pointers to the shade objects and meshes released
  // after them.
  primitives.reset();
  shadeDatas.reset();
  shadeInstances.reset();
  transformedMeshes.reset();
  // With no meshes and a count of 0, compileGeometry answers 0 until frameBegin has run again.
  sampleCount = 0;
  primitiveCount = 0;
}
