// Test support for scenes that plug-ins change around a render: every
// node's parent, place among its siblings and world position as one text
// (to compare before and after), and a render's two notifications (20 and
// 21) around what a test checks in between. Main thread.
#pragma once
#include "platform/host/HostScene.h"
#include "platform/host/sdk/Notify.h"

#include <cstdio>
#include <functional>
#include <string>

inline std::string sceneLayout(HostScene& scene) {
  std::string s;
  for (const auto& n : scene.nodes()) {
    HostSceneNode* p = n->parent;
    int index = -1;
    for (size_t i = 0; p && i < p->children.size(); i++)
      if (p->children[i] == n.get()) index = int(i);
    const Point3 t = n->GetNodeTM(0).GetTrans();
    char line[160];
    std::snprintf(line, sizeof line, "%s<%s#%d(%.6f,%.6f,%.6f) ", n->name.c_str(),
                  p && !p->IsRootNode() ? p->name.c_str() : "root", index, t.x, t.y, t.z);
    s += line;
  }
  return s;
}

inline void aroundRender(const std::function<void()>& during = {}) {
  RendParams params;
  BroadcastNotification(NOTIFY_PRE_RENDER, &params);
  if (during) during();
  BroadcastNotification(NOTIFY_POST_RENDER, &params);
}
