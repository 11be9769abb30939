/*
 * Turns a keyed transform into a look-at one: z points from the target back to the node, and x and
 * y follow by cross products.
 */
#include "platform/host/sdk/Control.h"

#include "platform/host/sdk/INode.h"

Matrix3 LookAtControl::Evaluate(TimeValue t, const Matrix3& keyed) {
  if (!target) return keyed;
  const Point3 position = keyed.GetTrans();
  Point3 back = position - target->GetNodeTM(t).GetTrans();
  if (back.Length() < 1e-12f) return keyed;
  back = back / back.Length();
  // With the node at (0,-10,0) and the target at the origin, back is (0,-1,0), right (1,0,0) and y
  // (0,0,1).
  Point3 right = CrossProd({0, 0, 1}, back);
  // Looking straight up or down: x stays the world's.
  if (right.Length() < 1e-6f) right = {1, 0, 0};
  right = right / right.Length();
  return Matrix3(right, CrossProd(back, right), back, position);
}

void LookAtControl::SetTarget(INode* node) { ReplaceReference(0, node, FALSE); }

RefTargetHandle LookAtControl::GetReference(int i) { return i == 0 ? target : nullptr; }

void LookAtControl::SetReference(int i, RefTargetHandle t) {
  // The super class check guards the downcast; other objects are ignored.
  if (i == 0 && (!t || t->SuperClassID() == BASENODE_CLASS_ID)) target = static_cast<INode*>(t);
}

Control* CreateLookatControl() { return new LookAtControl; }
Control* NewDefaultMatrix3Controller() { return new Control; }
