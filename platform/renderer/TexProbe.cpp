/*
 * Evaluates one texture at given points, or has a texture or material describe itself for
 * real-time use, without rendering an image. begin keeps one interface pointer of the selected
 * plug-in and takes the scene's plug-ins through their begin calls. probe turns a text line into a
 * shading point in one reused context, and answerAt calls whichever pointer is set; describe hands
 * the same pointer to the real-time writers. Selection, context and the list of begun plug-ins are
 * shared through Impl, so begin has to succeed before probe or describe, and end closes what begin
 * opened.
 */
#include "platform/renderer/TexProbe.h"

#include "framework/ObjectShadeInstance.h"
#include "framework/SurfaceInfoInterface.h"
#include "framework/TeskShadeData.h"
#include "framework/TeskShadeInstance.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/RTMtlInterface.h"
#include "platform/core/TeskInputGuard.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "platform/renderer/SceneFile.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace TUtils {

namespace {

// The probed object: the identity transform, or the options' one.
class ProbeInstance : public TeskShadeInstance, public ObjectShadeInstance {
public:
  // Only the object part is answered here; other ids go on to the base class, so what it serves
  // stays reachable.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_OBJECT_SHADE_INSTANCE) return static_cast<ObjectShadeInstance*>(this);
    return TeskShadeInstance::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskShadeInstance*>(this); }
  Vector getLocalHitPoint(const TeskContext& rc) override {
    // Works from the current point, which probe sets to the same position as the hit point, so
    // this and getHitPoint agree up to the transform.
    return worldToObject.transformPoint(rc.currentPoint.toVector());
  }
  Vector worldToObjectVector(const TeskContext&, const Vector& v) override { return worldToObject.transformVector(v); }
  Vector worldToObjectPoint(const TeskContext&, const Vector& p) override { return worldToObject.transformPoint(p); }
  Vector objectToWorldVector(const TeskContext&, const Vector& v) override { return objectToWorld.transformVector(v); }
  Vector objectToWorldPoint(const TeskContext&, const Vector& p) override { return objectToWorld.transformPoint(p); }
  Vector getVelocity(const TeskContext&) override { return Vector(0, 0, 0); }
  TracePoint getHitPoint(const TeskContext& rc) override { return rc.rayresult.hitPoint; }
  // The two transforms must stay inverses of each other; begin sets the first from the options and
  // derives the second from it.
  Transform objectToWorld = Transform::identity();
  Transform worldToObject = Transform::identity();
};

// The probed surface: the unit box, or the options' one.
class ProbeShadeData : public TeskShadeData, public SurfaceInfoInterface {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_SURFACE_INFO) return static_cast<SurfaceInfoInterface*>(this);
    return TeskShadeData::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskShadeData*>(this); }
  int getMaterialID(const TeskContext&) override { return materialId; }
  int getFaceTag(const TeskContext&) override { return 0; }
  StaticBox getBoundingBox() override { return box; }
  StaticBox box{Vector(0, 0, 0), Vector(1, 1, 1)};
  int materialId = 0;
};

// Nine significant digits let a float be read back to the same value. A space goes before each
// number but the first: {1, 0.5} gives "1 0.5".
std::string format(const std::vector<float>& values) {
  std::string out;
  char buf[32];
  for (size_t i = 0; i < values.size(); i++) {
    std::snprintf(buf, sizeof buf, "%s%.9g", i ? " " : "", double(values[i]));
    out += buf;
  }
  return out;
}

}  // namespace

struct TexProbe::Impl {
  // Members are destroyed in reverse order, so the renderer goes before this thread manager, which
  // its sequence data points to.
  std::unique_ptr<ThreadManager> threads;
  std::unique_ptr<ScenePluginFinder> finder;  // attached to the renderer, which it outlives
  TeskRenderer renderer;
  ProgressCallback progress;
  std::vector<TeskPluginInterface*> plugins;
  TexProbeOptions options;
  TextureInterface* color = nullptr;
  TextureFloatInterface* scalar = nullptr;
  TextureVectorInterface* vector = nullptr;
  TextureTransformInterface* transform = nullptr;
  TextureIntInterface* integer = nullptr;
  RTMtlInterface* material = nullptr;  // a material, described only
  ProbeInstance instance;
  ProbeShadeData shadeData;
  TeskContext rc;
  ShadingOptions shading;
  int stamp = 0;
  bool begun = false;
};

namespace {
// The core's dispatch, reached through a part of no plug-in.
class SourceDispatch : public RTTexInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
};
}  // namespace

// A material writes its own source, while a texture goes through the dispatch once its owner is
// known to have a real-time part. Only begin's selection is used, no probe point.
bool TexProbe::describe(const std::string& target, const std::string& output, const std::string& variable,
                        ShaderSource& source, OCLData& data, std::string& error) {
  Impl& m = *impl;
  if (m.material) {
    // A material: `output` names the fragment (any for the description text).
    if (!m.material->writeRTSource(output.c_str(), variable.c_str(), target.c_str(), source, &data)) {
      error = "the material writes nothing for target \"" + target + "\" and \"" + output + "\"";
      return false;
    }
    return true;
  }
  // Each pointer is converted from its own type to the common base. The chain falls through to the
  // integer pointer, and if that is null as well, `part` is null and the owner test below reports
  // the failure.
  PluginInterface* part = m.color    ? static_cast<PluginInterface*>(m.color)
                          : m.scalar ? static_cast<PluginInterface*>(m.scalar)
                          : m.vector ? static_cast<PluginInterface*>(m.vector)
                          : m.transform ? static_cast<PluginInterface*>(m.transform)
                                        : static_cast<PluginInterface*>(m.integer);
  PluginBase* owner = part ? part->getPlugin() : nullptr;
  if (!owner || !owner->getInterface(EXT_RTTEX)) {
    error = "the texture has no real-time description";
    return false;
  }
  SourceDispatch dispatch;
  if (!dispatch.getRTTexInterfaceSource(part, output.c_str(), variable.c_str(), target.c_str(), source, &data)) {
    error = "the texture writes nothing for target \"" + target + "\" and output \"" + output + "\"";
    return false;
  }
  return true;
}

TexProbe::TexProbe() : impl(new Impl) {}
// The plug-ins' end calls may run here, so the scene has to live until this destructor or an
// earlier call of end.
TexProbe::~TexProbe() { end(); }

bool TexProbe::begin(Scene& scene, const std::string& target, const TexProbeOptions& options, std::string& error) {
  Impl& m = *impl;
  m.options = options;
  // Splits at the first "::": "wood::mask" gives the name "wood" and the output "mask". Without a
  // separator the whole string is the name and the output is empty, which selects the plug-in
  // itself.
  const size_t sep = target.find("::");
  const std::string name = target.substr(0, sep), output = sep == std::string::npos ? "" : target.substr(sep + 2);
  Plugin* plugin = scene.find(name);
  if (!plugin) {
    error = "no plug-in \"" + name + "\" in " + scene.path;
    return false;
  }
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  if (!output.empty()) {
    // The part's id is compared before each cast, because a named output can be of another kind. A
    // plug-in without a parameter list gives a null part and ends in the same message as an
    // unknown output.
    PluginInterface* part = tesk && tesk->paramList ? tesk->paramList->getOutputParamCache(output.c_str()) : nullptr;
    if (part && part->getId() == EXT_TEXTURE) m.color = static_cast<TextureInterface*>(part);
    else if (part && part->getId() == EXT_TEXTURE_FLOAT) m.scalar = static_cast<TextureFloatInterface*>(part);
    else if (part && part->getId() == EXT_TEXTURE_VECTOR) m.vector = static_cast<TextureVectorInterface*>(part);
    else if (part && part->getId() == EXT_TEXTURE_TRANSFORM)
      m.transform = static_cast<TextureTransformInterface*>(part);
    else if (part && part->getId() == EXT_TEXTURE_INT) m.integer = static_cast<TextureIntInterface*>(part);
    if (!m.color && !m.scalar && !m.vector && !m.transform && !m.integer) {
      error = "plug-in \"" + name + "\" has no texture output \"" + output + "\"";
      return false;
    }
  } else {
    // The order decides for a plug-in with several parts: colour wins over float, then vector,
    // then transform, and it counts as a material only if it has none of these. Integer textures
    // are selected through a named output only.
    m.color = static_cast<TextureInterface*>(plugin->getInterface(EXT_TEXTURE));
    if (!m.color) m.scalar = static_cast<TextureFloatInterface*>(plugin->getInterface(EXT_TEXTURE_FLOAT));
    if (!m.color && !m.scalar) m.vector = static_cast<TextureVectorInterface*>(plugin->getInterface(EXT_TEXTURE_VECTOR));
    if (!m.color && !m.scalar && !m.vector)
      m.transform = static_cast<TextureTransformInterface*>(plugin->getInterface(EXT_TEXTURE_TRANSFORM));
    if (!m.color && !m.scalar && !m.vector && !m.transform)
      m.material = static_cast<RTMtlInterface*>(plugin->getInterface(EXT_RTMTL));
    if (!m.color && !m.scalar && !m.vector && !m.transform && !m.material) {
      error = "plug-in \"" + name + "\" is no texture";
      return false;
    }
  }
  m.threads.reset(new ThreadManager(options.threads));
  if (!m.finder) {
    m.finder = std::make_unique<ScenePluginFinder>(scene.manager);
    m.renderer.addInterface(m.finder.get(), 0);
  }
  TeskSequenceData& sdata = m.renderer.getSequenceData();
  // The sequence and frame data are filled in before the begin loops, since the plug-ins receive
  // this renderer there and may read them.
  sdata.threadManager = m.threads.get();
  sdata.progress = &m.progress;
  TeskFrameData& fdata = m.renderer.getFrameData();
  fdata.t = options.time;
  // The view as tesk-render sets it: columns right, up and backward.
  const Matrix camera(options.cameraAxes[0], options.cameraAxes[1], -options.cameraAxes[2]);
  // The transpose serves as the inverse, which holds only while the axes are of unit length and at
  // right angles. With the default axes and the camera at (0, 0, 5) the offset becomes (0, 0, -5),
  // so the camera's own position maps to the origin.
  const Matrix toCamera = camera.transposed();
  const Vector back = toCamera * options.cameraPosition;
  fdata.camToWorld = TraceTransform(camera, TracePoint(options.cameraPosition));
  fdata.worldToCam = TraceTransform(toCamera, TracePoint(-back.x, -back.y, -back.z));
  for (const ScenePlugin& sp : scene.plugins)
    if (auto* t = static_cast<TeskPluginInterface*>(sp.plugin->getInterface(EXT_TESK_PLUGIN))) m.plugins.push_back(t);
  // Every renderBegin is done before the first frameBegin, so a plug-in's frameBegin can count on
  // the others having begun.
  for (TeskPluginInterface* p : m.plugins) p->renderBegin(&m.renderer);
  for (TeskPluginInterface* p : m.plugins) p->frameBegin(&m.renderer);
  m.begun = true;
  if (options.box) m.shadeData.box = StaticBox(options.boxMin, options.boxMax);
  m.shadeData.materialId = options.materialId;
  if (options.object) {
    m.instance.objectToWorld = options.objectToWorld;
    // A transform that flattens space, such as a zero scale along one axis, fails here. The
    // plug-ins have begun by now and `begun` is set, so end still closes them after this failure.
    if (!options.objectToWorld.tryInverse(m.instance.worldToObject)) {
      error = "the object transform has no inverse";
      return false;
    }
  }
  m.shading.filterTextures = scene.render.filterTextures;
  m.rc.options = &m.shading;
  m.rc.renderer = &m.renderer;
  m.rc.threadIndex = 0;
  return true;
}

bool TexProbe::probe(const std::string& line, std::string& answer, std::string& error) {
  Impl& m = *impl;
  std::istringstream in(line);
  std::vector<double> v;
  // Reading stops at the first text that is no number, and the eof test then tells a finished line
  // from a broken one: "1 2 3 x" yields three numbers but is refused. An empty line reaches the
  // end and fails on the count.
  for (double x; in >> x;) v.push_back(x);
  if (!in.eof() || (v.size() != 3 && v.size() != 6 && v.size() != 9)) {
    error = "expected \"x y z [nx ny nz [dx dy dz]]\", got \"" + line + "\"";
    return false;
  }
  if (m.material) {
    error = "a material has no value at points; -rt prints its real-time description";
    return false;
  }
  TeskContext& rc = m.rc;
  rc.clear();
  rc.rayDepth = m.options.depth;
  rc.rayFlags = m.options.flags;
  rc.rayTime = m.options.time;
  // A line with only a point is seen head-on: the normal is +z and the ray runs down -z. Given
  // vectors are used as they are, without being normalised.
  const Vector n = v.size() >= 6 ? Vector(float(v[3]), float(v[4]), float(v[5])) : Vector(0, 0, 1);
  const Vector d = v.size() == 9 ? Vector(float(v[6]), float(v[7]), float(v[8])) : Vector(0, 0, -1);
  rc.rayDir = d;
  rc.rayDirDx = m.options.dDdx;
  rc.rayDirDy = m.options.dDdy;
  if (++m.stamp <= 0) m.stamp = 1;
  // Each probe carries its own stamp, 1 for the first, so a plug-in that keeps values per shading
  // point can tell it from the previous one.
  rc.shadeStamp = m.stamp;
  rc.currentPoint = rc.referencePoint = TracePoint(v[0], v[1], v[2]);
  // A miss keeps the point, direction and stamp but skips the hit record, so no surface, instance
  // or surface flag is set for it.
  if (m.options.miss) return answerAt(rc, answer);
  TeskHitResult& hit = rc.rayresult;
  hit.hitPoint = TracePoint(v[0], v[1], v[2]);
  hit.dPdx = m.options.dPdx;
  hit.dPdy = m.options.dPdy;
  hit.wpoint = hit.hitPoint.toVector();
  hit.normal = hit.gnormal = hit.diffuseNormal = n;
  // A ray running along the normal meets the surface from behind. The defaults give a dot product
  // of -1, a front hit; direction (0, 0, 1) would give 1, a back hit. The normal itself is not
  // turned.
  hit.backFace = dotf(n, d) > 0;
  hit.shadeData = &m.shadeData;
  hit.shadeInstance = &m.instance;
  rc.hitFlags = hitFlagSurface;
  return answerAt(rc, answer);
}

// Needs one of the five texture pointers set, as the last branch takes the vector without a test;
// probe has already turned materials away. Integer and transform come before the bump option, so
// that option has no effect on them.
bool TexProbe::answerAt(TeskContext& rc, std::string& answer) {
  Impl& m = *impl;
  if (m.integer) {
    // An integer has no bump: its value.
    answer = std::to_string(m.integer->getTexInt(rc));
  } else if (m.transform) {
    // A transform has no bump: its matrix's columns, then its offset.
    const Transform t = m.transform->getTexTransform(rc);
    // The identity transform prints as "1 0 0 0 1 0 0 0 1 0 0 0".
    std::vector<float> numbers;
    for (int c = 0; c < 3; c++)
      for (int k = 0; k < 3; k++) numbers.push_back(t.m.f[c][k]);
    for (int k = 0; k < 3; k++) numbers.push_back(t.offs[k]);
    answer = format(numbers);
  } else if (m.options.bump) {
    const Vector b = m.color ? m.color->getTexBump(rc) : m.scalar ? m.scalar->getTexBump(rc) : m.vector->getTexBump(rc);
    answer = format({b.x, b.y, b.z});
  } else if (m.color) {
    const AColor c = m.color->getTexColor(rc);
    answer = format({c.color.r, c.color.g, c.color.b, c.alpha});
  } else if (m.scalar) {
    answer = format({m.scalar->getTexFloat(rc)});
  } else {
    const Vector x = m.vector->getTexVector(rc);
    answer = format({x.x, x.y, x.z});
  }
  return true;
}

void TexProbe::end() {
  Impl& m = *impl;
  // False before a begin and after the first end, so the destructor does not close the plug-ins a
  // second time.
  if (!m.begun) return;
  // Probing is the frame's shading: its loops are told once, as a render's are.
  for (TeskPluginInterface* p : m.plugins) reportLoopingInputs(p, &m.progress);
  // Mirrors begin: every frameEnd runs before the first renderEnd.
  for (TeskPluginInterface* p : m.plugins) p->frameEnd(&m.renderer);
  for (TeskPluginInterface* p : m.plugins) p->renderEnd(&m.renderer);
  m.begun = false;
}

}  // namespace TUtils
