#include "platform/host/HostEval.h"

#include "platform/core/ProgressCallback.h"
#include "platform/host/HostScene.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/host/sdk/Mtl.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/trender/TRenderMtl.h"
#include "platform/host/trender/TeskProgressCallback.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

using TUtils::TeskContext;

// A core context lit as in a white furnace.
class FurnaceContext : public TeskContext {
public:
  TUtils::Color evalDiffuse() override { return TUtils::Color(1.0f); }
  TUtils::Color getEnvironment() override { return TUtils::Color(1.0f); }
};

void applyFields(const ShadeFields& f, TUtils::TeskShadeContext& sc) {
  sc.setNode(f.node);
  sc.nodeID = f.nodeID;
  sc.mtlNum = f.mtlNum;
  sc.doMaps = f.doMaps;
}

void evalTexmap(Texmap& map, RenderGlobalContext& global, TUtils::Image& image, const ShadeFields& fields) {
  FurnaceContext rc;
  const TUtils::Vector p = fields.hasP ? TUtils::Vector(fields.p.x, fields.p.y, fields.p.z) : rc.rayresult.wpoint;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const size_t i = size_t(y) * size_t(image.width) + size_t(x);
      const Point3* at = i < fields.points.size() ? &fields.points[i] : nullptr;
      rc.rayresult.wpoint = at ? TUtils::Vector(at->x, at->y, at->z) : p;
      rc.shadeStamp++;
      TUtils::TeskShadeContext sc(rc, &global, global.time);
      applyFields(fields, sc);
      sc.uvw = fields.hasUVW ? fields.uvw
                             : Point3((x + 0.5f) / float(image.width), 1.0f - (y + 0.5f) / float(image.height), 0.0f);
      const AColor c = map.EvalColor(sc);
      float* p = image.pixel(x, y);
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
}

void shadeSphere(Mtl& mtl, RenderGlobalContext& global, TUtils::TeskRenderer& renderer, TUtils::Image& image,
                 const ShadeFields& fields) {
  const double pi = 3.141592653589793;
  FurnaceContext rc;
  rc.renderer = &renderer;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const float px = 2.0f * (x + 0.5f) / float(image.width) - 1.0f;
      const float py = 1.0f - 2.0f * (y + 0.5f) / float(image.height);
      const float r2 = px * px + py * py;
      if (r2 >= 1.0f) continue;
      const TUtils::Vector n(px, py, std::sqrt(1.0f - r2));
      rc.clear();
      rc.shadeStamp = y * image.width + x + 1;
      rc.rayDir = TUtils::Vector(0, 0, -1);
      rc.rayOrigin = TUtils::TracePoint(TUtils::Vector(px, py, 2.0f));
      rc.rayresult.wpoint = n;
      rc.rayresult.hitPoint = TUtils::TracePoint(n);
      rc.rayresult.normal = rc.rayresult.gnormal = rc.rayresult.diffuseNormal = n;
      rc.currentPoint = rc.referencePoint = rc.rayresult.hitPoint;
      rc.hitFlags = TUtils::hitFlagSurface;
      TUtils::TeskShadeContext sc(rc, &global, global.time);
      applyFields(fields, sc);
      sc.uvw = Point3(float(std::atan2(n.y, n.x) / (2 * pi) + 0.5), float(std::asin(n.z) / pi + 0.5), 0.0f);
      mtl.Shade(sc);
      float* p = image.pixel(x, y);
      p[0] = sc.out.c.r, p[1] = sc.out.c.g, p[2] = sc.out.c.b;
      p[3] = 1.0f - (sc.out.t.r + sc.out.t.g + sc.out.t.b) / 3.0f;
    }
}

}  // namespace

bool setShadeField(const std::string& assignment, HostScene* scene, ShadeFields& fields, std::string& why) {
  const size_t eq = assignment.find('=');
  const std::string name = assignment.substr(0, eq), value = eq == std::string::npos ? "" : assignment.substr(eq + 1);
  char rest = 0;
  if (name == "node") {
    HostSceneNode* n = scene ? scene->find(value) : nullptr;
    if (!n) {
      why = "-sc node: \"" + value + "\" is not a node of the -scene";
      return false;
    }
    fields.node = n;
    fields.nodeID = n->GetRenderID();
    return true;
  }
  if (name == "nodeID" || name == "mtlNum" || name == "doMaps") {
    int v = 0;
    if (std::sscanf(value.c_str(), "%d%c", &v, &rest) != 1) {
      why = "-sc " + name + ": \"" + value + "\" is not an integer";
      return false;
    }
    (name == "nodeID" ? fields.nodeID : name == "mtlNum" ? fields.mtlNum : fields.doMaps) = v;
    return true;
  }
  if (name == "P" || name == "uvw") {
    float x, y, z;
    if (std::sscanf(value.c_str(), "%f,%f,%f%c", &x, &y, &z, &rest) != 3) {
      why = "-sc " + name + ": \"" + value + "\" is not " + (name == "P" ? "x,y,z" : "u,v,w");
      return false;
    }
    (name == "P" ? fields.p : fields.uvw) = Point3(x, y, z);
    (name == "P" ? fields.hasP : fields.hasUVW) = true;
    return true;
  }
  if (name == "points") {
    std::ifstream in(value);
    if (!in) {
      why = "-sc points: cannot read \"" + value + "\"";
      return false;
    }
    fields.points.clear();
    int line = 0;
    for (std::string text; std::getline(in, text);) {
      line++;
      if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
      float x, y, z;
      if (std::sscanf(text.c_str(), "%f %f %f %c", &x, &y, &z, &rest) != 3) {
        why = "-sc points: \"" + value + "\" line " + std::to_string(line) + " is not x y z";
        return false;
      }
      fields.points.emplace_back(x, y, z);
    }
    return true;
  }
  why = "-sc: unknown field \"" + name + "\" (node, nodeID, mtlNum, P, uvw, points, doMaps)";
  return false;
}

bool evalHostObject(ReferenceTarget* obj, int width, int height, TUtils::Image& image, std::string& why,
                    const ShadeFields& fields) {
  const SClass_ID super = obj ? obj->SuperClassID() : 0;
  if (super != TEXMAP_CLASS_ID && super != MATERIAL_CLASS_ID) {
    why = "-eval takes a texture map or a material";
    return false;
  }
  image = TUtils::Image(width, height);
  RenderGlobalContext global;
  global.devWidth = width;
  global.devHeight = height;
  auto* mtlBase = static_cast<MtlBase*>(obj);
  TUtils::ProgressCallback log;  // the host objects' lines to standard error
  TUtils::TeskProgressCallback* host = TUtils::getTeskProgressCallback();
  TUtils::ProgressCallback* before = host ? host->progress : nullptr;
  TUtils::setTeskProgress(&log);
  // The host updates a map or material before it renders with it.
  Interval valid = FOREVER;
  mtlBase->Update(global.time, valid);
  mtlBase->RenderBegin(global.time);
  if (super == TEXMAP_CLASS_ID) {
    evalTexmap(*static_cast<Texmap*>(obj), global, image, fields);
  } else {
    TUtils::TeskRenderer renderer;
    auto* rmtl = static_cast<TUtils::TRenderMtl*>(obj->GetInterface(TUtils::I_TRENDERMTL));
    if (rmtl) rmtl->renderBegin(global.time, &renderer), rmtl->frameBegin(global.time, &renderer);
    shadeSphere(*static_cast<Mtl*>(obj), global, renderer, image, fields);
    if (rmtl) rmtl->frameEnd(&renderer), rmtl->renderEnd(&renderer);
  }
  mtlBase->RenderEnd(global.time);
  TUtils::setTeskProgress(before);
  return true;
}
