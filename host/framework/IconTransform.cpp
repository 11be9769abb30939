/*
 * Turns a node's object transform into a screen-sized icon frame and converts packed wire colours
 * to and from float components.
 */
#include "host/framework/IconTransform.h"

#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ViewExp.h"

namespace hostkit {

namespace {

Point3 normalized(const Point3& v) {
  const float l = v.Length();
  // A zero-length axis is returned as it is, which avoids dividing by zero.
  return l > 0 ? v / l : v;
}

}  // namespace

Matrix3 screenSizedTM(TimeValue t, INode* node, ViewExp* vpt) {
  const Matrix3 tm = node->GetObjectTM(t);
  const Point3 position = tm.GetTrans();
  // With an object size of 1 and a world width of 720 at the node, k is 2.
  const float k = vpt ? vpt->NonScalingObjectSize() * vpt->GetVPWorldWidth(position) / kIconScreenUnits : 1;
  return ScaleMatrix({k, k, k}) *
         Matrix3(normalized(tm.GetRow(0)), normalized(tm.GetRow(1)), normalized(tm.GetRow(2)), position);
}

Point3 wireColour(DWORD c) {
  return {float(c & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float((c >> 16) & 0xFF) / 255};
}

// Each component is truncated, not rounded: 0.5 becomes 127.
DWORD wireColourBytes(const Point3& c) {
  auto byte = [](float v) { return DWORD(int(v * 255)) & 0xFF; };
  return byte(c.x) | (byte(c.y) << 8) | (byte(c.z) << 16);
}

}  // namespace hostkit
