/*
 * Runs a texture map or a material through its render calls and fills an image with what it
 * answers. evalHostObject checks the kind of object, opens the brackets, hands over to evalTexmap
 * or shadeSphere and closes the brackets in reverse. Both loops build a new shade context for each
 * point they evaluate, over one core context kept for the whole image, so what differs between
 * points is rewritten there first. setShadeField takes one assignment at a time and gathers the
 * overrides in a ShadeFields that the loops only read.
 */
#include "platform/host/HostEval.h"

#include "platform/core/ProgressCallback.h"
#include "platform/host/HostScene.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskGlobalLightManager.h"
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

// The furnace's global light: the white light of the furnace from every
// direction (what a BSDF that asks the manager for its indirect light gets).
class FurnaceLightManager : public TUtils::TeskGlobalLightManager {
public:
  PluginBase* getPlugin() override { return nullptr; }
  TUtils::Color evalIndirect(TeskContext&, const TUtils::Color& weight) override { return weight; }
  bool weighsLightSamples(const TeskContext&) override { return false; }
};

// The bare renderer of an evaluation, answering the furnace's light manager.
class FurnaceRenderer : public TUtils::TeskRenderer {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    // The pointer leads to a member of this renderer, so it holds only while the renderer lives;
    // other ids go to the base class.
    return id == TUtils::EXT_GLOBAL_LIGHT_MANAGER ? &light : TeskRenderer::getInterface(id);
  }
  FurnaceLightManager light;
};

// Copies the overrides into a renderer context already built over its core context. N and the
// basis are written only when given, so without them the context keeps its own. The node goes in
// before nodeID, so the id in the fields is the one that stands.
void applyFields(const ShadeFields& f, TUtils::TeskShadeContext& sc) {
  sc.setNode(f.node);
  sc.nodeID = f.nodeID;
  sc.mtlNum = f.mtlNum;
  sc.doMaps = f.doMaps;
  if (f.hasN) sc.SetNormal(f.n);
  if (f.hasBasis) {
    sc.fixedBasisChannel = 1;
    for (int k = 0; k < 3; k++) sc.fixedBasis[k] = f.basis[k];
  }
}

// A shade context of the host's own: the point, normal and coordinates -sc
// gives, nothing of the renderer's.
class HostShadeContext : public ShadeContext {
public:
  BOOL InMtlEditor() override { return FALSE; }
  TimeValue CurTime() override { return 0; }
  int NodeID() override { return nodeID; }
  INode* Node() override { return nullptr; }
  int FaceNumber() override { return 0; }
  Point3 BaryCoords() override { return {}; }
  // Normal, OrigNormal and GNormal read one field, so a SetNormal by the map changes all three.
  Point3 Normal() override { return normal; }
  void SetNormal(Point3 n) override { normal = n; }
  Point3 OrigNormal() override { return normal; }
  Point3 GNormal() override { return normal; }
  Point3 V() override { return {0, 0, -1}; }
  void SetView(Point3) override {}
  Point3 OrigView() override { return {0, 0, -1}; }
  Point3 P() override { return p; }
  Point3 CamPos() override { return {0, 0, 1}; }
  Point3 UVW(int) override { return uvw; }

  Point3 normal{0, 0, 1}, p, uvw;
  int nodeID = -1;
};

// The perturbation is passed on without scaling or clamping, so components can be negative: (-0.5,
// 0, 0.25) becomes that colour with alpha 1.
AColor evalPoint(Texmap& map, ShadeContext& sc, bool perturb) {
  if (!perturb) return map.EvalColor(sc);
  const Point3 d = map.EvalNormalPerturb(sc);
  return AColor(d.x, d.y, d.z, 1.0f);
}

void evalTexmap(Texmap& map, RenderGlobalContext& global, TUtils::Image& image, const ShadeFields& fields) {
  FurnaceContext rc;
  if (fields.hasV) rc.rayDir = TUtils::Vector(fields.v.x, fields.v.y, fields.v.z);
  // Taken before the loop because the loop overwrites rc.rayresult.wpoint: a pixel beyond the end
  // of the points list gets P or the core context's starting point, not the last point listed.
  const TUtils::Vector p = fields.hasP ? TUtils::Vector(fields.p.x, fields.p.y, fields.p.z) : rc.rayresult.wpoint;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const size_t i = size_t(y) * size_t(image.width) + size_t(x);
      const Point3* at = i < fields.points.size() ? &fields.points[i] : nullptr;
      rc.rayresult.wpoint = at ? TUtils::Vector(at->x, at->y, at->z) : p;
      rc.shadeStamp++;
      // Sampling is at pixel centres with v turned upwards: in a 4 x 4 image pixel (0, 0) gets u =
      // 0.125 and v = 0.875.
      const Point3 uvw = fields.hasUVW
                             ? fields.uvw
                             : Point3((x + 0.5f) / float(image.width), 1.0f - (y + 0.5f) / float(image.height), 0.0f);
      AColor c;
      if (fields.hostContext) {
        HostShadeContext sc;
        sc.globContext = &global;
        sc.uvw = uvw, sc.p = fields.p, sc.nodeID = fields.nodeID, sc.mtlNum = fields.mtlNum, sc.doMaps = fields.doMaps;
        if (fields.hasN) sc.normal = fields.n;
        c = evalPoint(map, sc, fields.perturb);
      } else {
        TUtils::TeskShadeContext sc(rc, &global, global.time);
        applyFields(fields, sc);
        sc.uvw = uvw;
        c = evalPoint(map, sc, fields.perturb);
      }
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
      // Pixel centres are mapped to -1..1 with y up. In a 4 x 4 image pixel (1, 1) gives px =
      // -0.25 and py = 0.25, so r2 = 0.125 and the normal's z is about 0.935; pixel (0, 0) gives
      // r2 = 1.125 and is left out.
      const float px = 2.0f * (x + 0.5f) / float(image.width) - 1.0f;
      const float py = 1.0f - 2.0f * (y + 0.5f) / float(image.height);
      const float r2 = px * px + py * py;
      if (r2 >= 1.0f) continue;
      const TUtils::Vector n(px, py, std::sqrt(1.0f - r2));
      rc.clear();
      rc.shadeStamp = y * image.width + x + 1;
      rc.rayDir = TUtils::Vector(0, 0, -1);
      // On a unit sphere the point is its own normal. The ray starts at z = 2 straight above it,
      // so going along -z it meets the front half first.
      rc.rayOrigin = TUtils::TracePoint(TUtils::Vector(px, py, 2.0f));
      rc.rayresult.wpoint = n;
      rc.rayresult.hitPoint = TUtils::TracePoint(n);
      rc.rayresult.normal = rc.rayresult.gnormal = rc.rayresult.diffuseNormal = n;
      rc.currentPoint = rc.referencePoint = rc.rayresult.hitPoint;
      rc.hitFlags = TUtils::hitFlagSurface;
      TUtils::TeskShadeContext sc(rc, &global, global.time);
      applyFields(fields, sc);
      // The poles lie on the z axis. n.z is above 0 here, so v stays over 0.5; the point facing
      // the viewer, (0, 0, 1), has atan2(0, 0) = 0 and asin(1) = pi / 2, which gives uvw = (0.5,
      // 1, 0).
      sc.uvw = Point3(float(std::atan2(n.y, n.x) / (2 * pi) + 0.5), float(std::asin(n.z) / pi + 0.5), 0.0f);
      mtl.Shade(sc);
      float* p = image.pixel(x, y);
      p[0] = sc.out.c.r, p[1] = sc.out.c.g, p[2] = sc.out.c.b;
      // A transparency of (0.3, 0.6, 0.9) has the mean 0.6 and gives alpha 0.4.
      p[3] = 1.0f - (sc.out.t.r + sc.out.t.g + sc.out.t.b) / 3.0f;
    }
}

}  // namespace

bool setShadeField(const std::string& assignment, HostScene* scene, ShadeFields& fields, std::string& why) {
  const size_t eq = assignment.find('=');
  // Splits at the first '=', so a value may hold more of them. Without one the whole text is the
  // name and the value is empty.
  const std::string name = assignment.substr(0, eq), value = eq == std::string::npos ? "" : assignment.substr(eq + 1);
  char rest = 0;
  if (name == "node") {
    HostSceneNode* n = scene ? scene->find(value) : nullptr;
    if (!n) {
      why = "-sc node: \"" + value + "\" is not a node of the -scene";
      return false;
    }
    fields.node = n;
    // The node brings its render id along, so order counts: nodeID=7 given after the node leaves
    // 7, given before it the node's id replaces the 7.
    fields.nodeID = n->GetRenderID();
    return true;
  }
  if (name == "nodeID" || name == "mtlNum" || name == "doMaps") {
    int v = 0;
    // The trailing %c catches leftovers: "12" converts one item and passes, while "12x" converts
    // two and an empty value none, and both are refused.
    if (std::sscanf(value.c_str(), "%d%c", &v, &rest) != 1) {
      why = "-sc " + name + ": \"" + value + "\" is not an integer";
      return false;
    }
    (name == "nodeID" ? fields.nodeID : name == "mtlNum" ? fields.mtlNum : fields.doMaps) = v;
    return true;
  }
  if (name == "perturb" || name == "context") {
    const bool on = name == "perturb" ? value == "1" : value == "host";
    if (!on && value != (name == "perturb" ? "0" : "renderer")) {
      why = "-sc " + name + ": \"" + value + "\" is not " + (name == "perturb" ? "0 or 1" : "renderer or host");
      return false;
    }
    (name == "perturb" ? fields.perturb : fields.hostContext) = on;
    return true;
  }
  if (name == "basis") {
    float b[9];
    if (std::sscanf(value.c_str(), "%f,%f,%f,%f,%f,%f,%f,%f,%f%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                    &b[7], &b[8], &rest) != 9) {
      why = "-sc basis: \"" + value + "\" is not nine numbers ux,uy,uz,vx,vy,vz,wx,wy,wz";
      return false;
    }
    for (int k = 0; k < 3; k++) fields.basis[k] = Point3(b[3 * k], b[3 * k + 1], b[3 * k + 2]);
    fields.hasBasis = true;
    return true;
  }
  if (name == "N" || name == "V") {
    float x, y, z;
    if (std::sscanf(value.c_str(), "%f,%f,%f%c", &x, &y, &z, &rest) != 3) {
      why = "-sc " + name + ": \"" + value + "\" is not x,y,z";
      return false;
    }
    (name == "N" ? fields.n : fields.v) = Point3(x, y, z);
    (name == "N" ? fields.hasN : fields.hasV) = true;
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
      // Blank lines count towards the line number in a message but give no point, so pixel indices
      // run over the lines with text only.
      if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
      float x, y, z;
      // The space before %c skips trailing blanks and a carriage return, so a line fails for a
      // fourth item but not for its line ending.
      if (std::sscanf(text.c_str(), "%f %f %f %c", &x, &y, &z, &rest) != 3) {
        why = "-sc points: \"" + value + "\" line " + std::to_string(line) + " is not x y z";
        return false;
      }
      fields.points.emplace_back(x, y, z);
    }
    return true;
  }
  why = "-sc: unknown field \"" + name + "\" (node, nodeID, mtlNum, P, uvw, points, doMaps, N, V, basis, perturb, context)";
  return false;
}

bool evalHostObject(ReferenceTarget* obj, int width, int height, TUtils::Image& image, std::string& why,
                    const ShadeFields& fields) {
  // A null obj gets class id 0 and ends in the refusal below. The static casts further down rest
  // on this check.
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
  // Remembered because log is local to this call: the former callback has to be back in place
  // before the return, or a pointer to a dead object would remain.
  TUtils::ProgressCallback* before = host ? host->progress : nullptr;
  TUtils::setTeskProgress(&log);
  // The host updates a map or material before it renders with it.
  Interval valid = FOREVER;
  mtlBase->Update(global.time, valid);
  mtlBase->RenderBegin(global.time);
  if (super == TEXMAP_CLASS_ID) {
    evalTexmap(*static_cast<Texmap*>(obj), global, image, fields);
  } else {
    FurnaceRenderer renderer;
    auto* rmtl = static_cast<TUtils::TRenderMtl*>(obj->GetInterface(TUtils::I_TRENDERMTL));
    // A material without the TRenderMtl interface is shaded without these calls. Otherwise they
    // nest: renderBegin, frameBegin, shading, frameEnd, renderEnd, all between the object's
    // RenderBegin and RenderEnd and all with the same renderer.
    if (rmtl) rmtl->renderBegin(global.time, &renderer), rmtl->frameBegin(global.time, &renderer);
    shadeSphere(*static_cast<Mtl*>(obj), global, renderer, image, fields);
    if (rmtl) rmtl->frameEnd(&renderer), rmtl->renderEnd(&renderer);
  }
  mtlBase->RenderEnd(global.time);
  TUtils::setTeskProgress(before);
  return true;
}
