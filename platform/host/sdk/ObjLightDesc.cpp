/*
 * Refreshes a light descriptor from its node; the transforms are updated first, so they change
 * even when the node yields no light and 0 is returned.
 */
#include "platform/host/sdk/ObjLightDesc.h"

#include "platform/host/sdk/INode.h"

int ObjLightDesc::Update(TimeValue t, const RendContext&, RenderGlobalContext*, BOOL, BOOL) {
  if (!inode) return 0;
  lightToWorld = inode->GetObjTMAfterWSM(t);
  worldToLight = Inverse(lightToWorld);
  lightPos = lightToWorld.GetTrans();
  const ObjectState os = inode->EvalWorldState(t);
  if (!os.obj || os.obj->SuperClassID() != LIGHT_CLASS_ID) return 0;
  Interval valid = FOREVER;
  return static_cast<LightObject*>(os.obj)->EvalLightState(t, valid, &ls) == REF_SUCCEED ? 1 : 0;
}
