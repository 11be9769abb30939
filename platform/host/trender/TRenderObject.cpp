/*
 * Holds the base behaviour of render objects and their per-node instances: binding to node and
 * core, sample counts, and the transforms refreshed each frame. An instance's init must come
 * before its brackets, which read the node stored there.
 */
#include "platform/host/trender/TRenderObject.h"

#include "framework/Shadeable.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/trender/TeskCore.h"

namespace TUtils {

TRenderObject::~TRenderObject() = default;

int TRenderObject::init(ObjectState&, INode* n, TeskCore* c) {
  node = n;
  core = c;
  return 1;
}

void TRenderObject::deleteRenderInstance(TRenderInstance* instance) { delete instance; }

int TRenderObject::getNumGeometrySamples(TeskCore* c, int) {
  if (!c || !c->getSequenceData().motionBlur) return 1;
  return c->getSequenceData().geomSamples;
}

TRenderInstance::~TRenderInstance() = default;

int TRenderInstance::init(TRenderObject* o, INode* n, TeskCore* c, int i) {
  object = o;
  node = n;
  core = c;
  renderID = index = i;
  return 1;
}

void TRenderInstance::renderBegin(TimeValue t, TeskCore*) {
  if (node) baseTM = node->GetObjTMAfterWSM(t);
}

void TRenderInstance::frameBegin(TimeValue t, TeskCore* c) {
  // The time is taken even without a node; the matrices then keep their earlier values.
  time = t;
  if (!node) return;
  objToWorld = node->GetObjTMAfterWSM(t);
  const Matrix3 worldToCam = c ? hostMatrix(c->getFrameData().worldToCam) : Matrix3();
  // Row-vector order: object to world first, then world to camera.
  objToCam = objToWorld * worldToCam;
  camToObj = Inverse(objToCam);
  normalObjToCam = objToCam;
  normalObjToCam.SetTrans(Point3());
}

int TRenderInstance::getNumGeometrySamples(TeskCore* c) { return object ? object->getNumGeometrySamples(c, 0) : 1; }

void TRenderInstance::fullShade(TeskContext& context, int) {
  // Without shade data the context is left untouched.
  if (coreShade) coreShade->shade(context);
}

}  // namespace TUtils
