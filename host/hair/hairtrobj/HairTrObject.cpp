/*
 * Connects one helper node to the renderer, which gets the TRenderObject side through GetInterface
 * and then drives it through init, the frame calls and the making and deleting of render
 * instances. Frame calls go on to the export functions, and instances come from the primitives
 * library. The public fields must be filled before newRenderInstance, since params copies them for
 * the creators.
 */
#include "host/hair/hairtrobj/HairTrObject.h"

#include "host/framework/HostClassDesc.h"
#include "host/hair/hairtrobj/HairTrClasses.h"
#include "host/hair/hairtrobj/HairTrExport.h"
#include "host/hair/hairtrobj/HairTrStrings.h"
#include "platform/host/sdk/CStr.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/trender/TeskCore.h"

namespace hairtr {

namespace {


void copyColor(float (&to)[3], const Color& c) { to[0] = c.r, to[1] = c.g, to[2] = c.b; }

}  // namespace

ClassDesc2* getHairTrObjectDesc() {
  static hostkit::ClassDescOf<HairTrObject> d({"HairTrObject", hairTrObjectClass(), GEOMOBJECT_CLASS_ID, "",
                                               "HairTrObject", false});
  return &d;
}

void HairTrObject::GetClassName(CStr& s) { s = CStr("HairTrObject"); }
Class_ID HairTrObject::ClassID() { return hairTrObjectClass(); }

void* HairTrObject::GetInterface(ULONG id) {
  debugPrint("HairTrObject::GetInterface\n");
  // TRenderObject is the second base, so its part does not lie at the object's start. The cast
  // moves the pointer there; the caller casts the void pointer straight back and would otherwise
  // read the wrong part.
  if (id == TUtils::I_TRENDEROBJECT) return static_cast<TUtils::TRenderObject*>(this);
  return GeomObject::GetInterface(id);
}

void HairTrObject::SetReference(int i, RefTargetHandle t) {
  if (i == 0) hairNode = static_cast<INode*>(t);
}

void HairTrObject::GetWorldBoundBox(TimeValue, INode*, ViewExp*, Box3&) { debugPrint("HairTrObject::GetWorldBoundBox\n"); }
void HairTrObject::GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3&) { debugPrint("HairTrObject::GetLocalBoundBox\n"); }

int HairTrObject::init(ObjectState& os, INode* node, TUtils::TeskCore* core) {
  debugPrint("HairTrObject::init\n");
  return TRenderObject::init(os, node, core);
}

HairInstanceParams HairTrObject::params() const {
  HairInstanceParams p;
  p.paramFlagA = paramFlagA;
  p.paramFlagB = paramFlagB;
  copyColor(p.paramColorA, paramColorA);
  copyColor(p.paramColorB, paramColorB);
  return p;
}

TUtils::TRenderInstance* HairTrObject::newRenderInstance(INode* node, TUtils::TeskCore* core, int index) {
  debugPrint("[HairTrObject::newRenderInstance]\n");
  // The record lives on this stack frame, so its pointer holds only during the creator call.
  HairInstanceParams p = params();
  // Without a core the static creator is taken.
  const bool moving = core && core->getSequenceData().motionBlur;
  TUtils::TRenderInstance* made = moving ? primsCreateMovingInstance(instanceIndex, &p, materialOverride)
                                         : primsCreateStaticInstance(instanceIndex, &p, materialOverride);
  if (!made) return nullptr;
  // Two numbers meet here: instanceIndex told the library which hair instance to build, while
  // index is the renderer's own and only goes to init.
  made->init(this, node, core, index);
  return made;
}

void HairTrObject::deleteRenderInstance(TUtils::TRenderInstance* instance) {
  debugPrint("HairTrObject::deleteRenderInstance\n");
  // Null, which newRenderInstance may have returned, is accepted: delete does nothing with it.
  delete instance;
  debugPrint("[HairTrObject::deleteRenderInstance] Render instance deleted.\n");
}

void HairTrObject::renderBegin(TimeValue, TUtils::TeskCore*) { debugPrint("HairTrObject::renderBegin\n"); }
void HairTrObject::renderEnd(TUtils::TeskCore*) { debugPrint("HairTrObject::renderEnd\n"); }

void HairTrObject::frameBegin(TimeValue t, TUtils::TeskCore*) {
  debugPrint("HairTrObject::frameBegin\n");
  exportFrame(t);
}

void HairTrObject::frameEnd(TUtils::TeskCore*) {
  debugPrint("HairTrObject::frameEnd\n");
  frameEnded();
}

}  // namespace hairtr
