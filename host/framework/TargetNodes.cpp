#include "host/framework/TargetNodes.h"

#include "platform/host/sdk/Control.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/TargetObject.h"

#include <string>

namespace hostkit {

INode* createBoundTarget(Interface& ip, INode* node) {
  if (!node) return nullptr;
  auto* target = static_cast<Object*>(ip.CreateInstance(GEOMOBJECT_CLASS_ID, targetObjectClassID()));
  INode* targetNode = target ? ip.CreateObjectNode(target) : nullptr;
  if (!targetNode) {
    if (target) target->DeleteMe();
    return nullptr;
  }
  targetNode->SetName((std::string(node->GetName()) + ".Target").c_str());
  ip.BindToTarget(node, targetNode);
  return targetNode;
}

INode* createTargetNode(Interface& ip, INode* node, TimeValue t, float distance) {
  if (!node) return nullptr;
  // Pre-translated: the step is taken in the node's own frame.
  const Matrix3 placed = TransMatrix(Point3(0, 0, -distance)) * node->GetNodeTM(t);
  auto* target = static_cast<Object*>(ip.CreateInstance(GEOMOBJECT_CLASS_ID, targetObjectClassID()));
  if (!target) return nullptr;
  INode* targetNode = ip.CreateObjectNode(target);
  if (!targetNode) {
    target->DeleteMe();
    return nullptr;
  }
  targetNode->SetName((std::string(node->GetName()) + ".Target").c_str());
  targetNode->SetNodeTM(0, placed);
  Control* lookAt = CreateLookatControl();
  lookAt->SetTarget(targetNode);
  lookAt->Copy(node->GetTMController());
  node->SetTMController(lookAt);
  targetNode->SetIsTarget(TRUE);
  return targetNode;
}

void removeTargetNode(Interface& ip, INode* node) {
  if (!node || !node->GetTarget()) return;
  const Matrix3 kept = node->GetNodeTM(0);
  ip.DeleteNode(node->GetTarget());
  Control* plain = NewDefaultMatrix3Controller();
  plain->Copy(node->GetTMController());
  node->SetTMController(plain);
  node->SetNodeTM(0, kept);
}

}  // namespace hostkit
