// The sun's render-time descriptor in process: a TeskSun through the host's
// loader on a node of a host scene whose Z axis points at the sun, with a
// target `distance` below it along that axis, the descriptor the sun makes
// for the node, and a render global context naming a renderer (Tesk's, or
// another class, or none) with the renderer for the host's record of the
// render's threads.
#pragma once
#include "host/lights/sky/TeskSunObjLightDesc.h"
#include "host/lights/sky/tests/SkyFixture.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/sdk/Renderer.h"
#include "platform/host/trender/TeskCore.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <memory>

// A renderer of a class that is not Tesk's.
struct OtherRenderer : Renderer {
  Class_ID ClassID() override { return Class_ID(0x1234, 0x5678); }
};

struct SunDesc {
  SunScene scene;
  HostSceneNode* node = nullptr;
  HostSceneNode* target = nullptr;
  TeskSun* sun = nullptr;
  TeskSunObjLightDesc* desc = nullptr;
  RenderGlobalContext global;
  TUtils::TRenderGlobalContext render;
  Renderer* tesk = newHostRenderer(TUtils::teskRendererClassID());

  explicit SunDesc(const Point3& z = Point3(0.3f, 0.2f, 0.93273791f), float distance = 100) {
    const Point3 position = z * distance;
    node = scene.newNode("sun");
    node->SetNodeTM(0, frameAlong(z, position));
    sun = makeSkyObject<TeskSun, GenLight>("TeskSun");
    node->setObject(sun);
    target = scene.newNode("sun.Target");
    target->SetNodeTM(0, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 0)));
    node->target = target;
    // No bias: the shading point stays where the tests put it.
    sun->pblock->SetValue(sun_shadow_bias, 0, 0.0f);
    desc = static_cast<TeskSunObjLightDesc*>(sun->CreateLightDesc(node));
    global.renderer = tesk;
    render.numThreads = 4;
  }
  ~SunDesc() {
    if (TUtils::getRenderGlobalContext() == &render) TUtils::setRenderGlobalContext(nullptr);
    delete desc;
    if (tesk) tesk->DeleteMe();
  }
  SunDesc(const SunDesc&) = delete;
  SunDesc& operator=(const SunDesc&) = delete;

  // The frame's Update with the global context (or none) and the render's record published.
  void update(bool withGlobal = true, TimeValue t = 0) {
    TUtils::setRenderGlobalContext(&render);
    desc->Update(t, RendContext(), withGlobal ? &global : nullptr, TRUE, TRUE);
  }
};
