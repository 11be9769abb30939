/*
 * Draws the target as a single marker in the viewport.
 */
#include "platform/host/sdk/TargetObject.h"

#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ViewExp.h"

int TargetObject::Display(TimeValue t, INode* node, ViewExp* vpt, int) {
  if (!node || !vpt) return 0;
  GraphicsWindow* gw = vpt->getGW();
  // With the node's transform set first, a marker at the local origin lands on the node.
  gw->setTransform(node->GetNodeTM(t));
  gw->setColor(LINE_COLOR, node->Selected() ? GetUIColor(COLOR_SELECTION) : GetUIColor(COLOR_CAMERA_OBJ));
  const Point3 origin;
  gw->marker(&origin, HOLLOW_BOX_MRKR);
  return 1;
}
