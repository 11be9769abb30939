// The relight engine's scene callbacks: the mesh nodes, the directional
// lights and suns, and switching those lights off; and the shading query.
#include "sh/plugins/ShRenderer.h"

#include "framework/DefaultTeskShadeData.h"
#include "framework/StringHashMap.h"
#include "framework/TeskShadeData.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/staticmesh/MeshInfoInterface.h"
#include "lights/skymodel/SunSpectrum.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskNode.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderServices.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSettableParam.h"
#include "sh/ShFileNames.h"
#include "sh/ShTransfer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace TUtils {

namespace {

constexpr float sunRadiusKm = 6.95e5f;
constexpr float sunWaterVapour = 2.0f;
// Suns and lights without a radius of their own are projected as disks of this radius.
constexpr float sunDiskRadius = ShDiskProjector::minRadius;
constexpr float missingShadowRadius = 0.1f;
// The node table grows to a render index; one beyond this is no node of a scene.
constexpr int maxRenderIndex = 1 << 24;

// Adapts a function to the scene's callback interface. Plugins without a description or name are
// passed over, so the functions below may compare the type and use the plugin without null tests.
struct EachPlugin final : ScenePluginCallback {
  explicit EachPlugin(std::function<void(Plugin*, const char*)> f) : f(std::move(f)) {}
  void onPlugin(Plugin* plugin) override {
    PluginDesc* desc = plugin ? plugin->getPluginDesc() : nullptr;
    if (desc && desc->getName()) f(plugin, desc->getName());
  }
  std::function<void(Plugin*, const char*)> f;
};

// Calls f for each named plugin of the scene, and does nothing without a renderer or a scene.
void enumerate(TeskRenderer* renderer, std::function<void(Plugin*, const char*)> f) {
  TeskSceneAccessor* scene = renderer ? renderer->getSceneAccessor() : nullptr;
  if (!scene) return;
  EachPlugin each(std::move(f));
  scene->enumPlugins(each);
}

// Null in gives null out, so a chain of lookups can be tested once at its end.
TeskPluginInterface* teskOf(PluginBase* plugin) {
  return plugin ? static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN)) : nullptr;
}

// A parameter's value at a time: the scene's when it gave one, else the
// class's default; `has` tells whether the class declares it at all.
struct ParamReader {
  TeskPluginInterface* tesk;
  double time;
  // Null when the plugin has no description or its class does not declare the name; the getters
  // then fall back to a constant.
  const TeskParameterDescRecord* record(const char* name) const {
    TeskParameterListDesc* desc = tesk && tesk->desc ? tesk->desc->paramListDesc : nullptr;
    const int i = desc ? desc->findParam(name) : -1;
    return i >= 0 ? &desc->getParamRecord(i) : nullptr;
  }
  TeskPluginParameter* given(const char* name) const { return tesk ? tesk->getParameter(name) : nullptr; }
  bool has(const char* name) const { return given(name) || record(name); }
  float getFloat(const char* name) const {
    if (TeskPluginParameter* p = given(name)) return p->getFloat(0, time);
    const TeskParameterDescRecord* r = record(name);
    return r ? r->floatDefault : 0.0f;
  }
  Color getColor(const char* name) const {
    if (TeskPluginParameter* p = given(name)) return p->getColor(0, time);
    const TeskParameterDescRecord* r = record(name);
    return r ? Color(r->colorDefault[0], r->colorDefault[1], r->colorDefault[2]) : Color(0.0f);
  }
  Vector getVector(const char* name) const {
    if (TeskPluginParameter* p = given(name)) return p->getVector(0, time);
    const TeskParameterDescRecord* r = record(name);
    return r ? Vector(r->vectorDefault[0], r->vectorDefault[1], r->vectorDefault[2]) : Vector(0, 0, 1);
  }
  // The third column of the transform's matrix: where the light's local z points.
  Vector getAxis(const char* name) const {
    if (TeskPluginParameter* p = given(name)) return p->getTransform(0, time).m.f[2];
    // The default matrix is stored flat, three numbers per column, so the third column starts at
    // element 6.
    const TeskParameterDescRecord* r = record(name);
    return r ? Vector(r->transformDefault[6], r->transformDefault[7], r->transformDefault[8]) : Vector(0, 0, 1);
  }
};

}  // namespace

// Fills `nodes` from the scene's Node plugins, with the mesh taken at time 0. A node drops out
// when it has no mesh, names another file or has no usable render index; `nodes` is written only
// at the end, so a dropped node leaves no half-filled record.
void ShRenderer::collectNodes() {
  enumerate(renderer, [&](Plugin* plugin, const char* type) {
    if (std::strcmp(type, "Node") != 0) return;
    TeskPluginInterface* tesk = teskOf(plugin);
    ShNodeRecord record;
    record.name = type;
    TeskContext blank;
    TeskNodeInterface* nodePart = tesk ? nodeInterfaceOf(tesk) : nullptr;
    const int renderIndex = nodePart ? nodePart->getRenderID(blank) : -1;
    TeskPluginParameter* g = tesk ? tesk->getParameter("geometry") : nullptr;
    PluginBase* geometry = g ? g->getPlugin(0, 0.0) : nullptr;
    // The geometry may be a plugin that wraps the mesh in its own `mesh` parameter. The messages
    // then use the wrapper's name, so it must be read before `geometry` moves on to the mesh.
    if (TeskPluginParameter* mesh = teskOf(geometry) ? teskOf(geometry)->getParameter("mesh") : nullptr) {
      if (Plugin* named = dynamic_cast<Plugin*>(geometry); named && named->getPluginDesc())
        record.name = named->getPluginDesc()->getName();
      geometry = mesh->getPlugin(0, 0.0);
    }
    auto* source = geometry ? static_cast<MeshInfoInterface*>(geometry->getInterface(EXT_MESH_INFO)) : nullptr;
    MeshInfoTime* mesh = source ? source->getMeshInfo(0.0) : nullptr;
    if (!mesh) {
      if (progress) progress->warning("%s is not polygonal mesh and has no spherical harmonics.\n", record.name.c_str());
      return;
    }
    std::string trshName;
    // `tesk` cannot be null here, since a mesh was reached through it. Without a nodeID the id
    // stays -1, and bindNodes passes the record over.
    if (TeskPluginParameter* a = tesk->getParameter("user_attributes")) {
      UserAttributes attributes;
      attributes.parseAttributes(a->getString(0, 0.0));
      if (const char* id = attributes.find("nodeID")) record.id = int(std::strtol(id, nullptr, 10));
      if (const char* f = attributes.find("trshFileName")) trshName = f;
    }
    CharString own(trshName.c_str()), engine(fileName.ptr() ? fileName.ptr() : "");
    // The frame suffix is stripped from both names, so a node that names one frame's file still
    // matches an engine set to another frame of the same sequence.
    stripFrameSuffix(own);
    stripFrameSuffix(engine);
    if (!sameFileName(own.ptr() ? own.ptr() : "", engine.ptr() ? engine.ptr() : "")) {
      // The mesh info was obtained above and has to be given back on this early way out as well.
      source->releaseMeshInfo(mesh);
      error(true, "%s", "Input file doesn't match to the one in TeskShInfo!\n");
      return;
    }
    record.fileName = std::string(own.ptr() ? own.ptr() : "") + ".trsh";
    // The bake's own view of the mesh: faces without normals get the face normals.
    mesh->compile(progress);
    if (!mesh->getFaceNormals() || mesh->getNumNormals() <= 0) mesh->makeFaceNormals();
    const int numFaces = mesh->getNumFaces();
    // The indices are copied because the mesh is released below, while shade needs them throughout
    // the render.
    if (mesh->getFaces()) record.faces.assign(mesh->getFaces(), mesh->getFaces() + 3 * size_t(numFaces));
    if (mesh->getFaceNormals())
      record.faceNormals.assign(mesh->getFaceNormals(), mesh->getFaceNormals() + 3 * size_t(numFaces));
    source->releaseMeshInfo(mesh);
    // Vertex indices stand in for missing normal indices, so both arrays have three entries per
    // face and shade can index either by the same face number.
    if (record.faceNormals.size() != record.faces.size()) record.faceNormals = record.faces;
    if (renderIndex < 0 || renderIndex > maxRenderIndex) return;
    // Growing the table leaves unused records in the gaps: index 5 in an empty table makes six
    // records, five of them with `used` false, which are never bound and shade black.
    if (nodes.size() <= size_t(renderIndex)) nodes.resize(size_t(renderIndex) + 1);
    record.used = true;
    nodes[size_t(renderIndex)] = std::move(record);
  });
}

// Appends to `lights` and reads at frameTime, so the caller clears the list before collecting
// again for another frame.
void ShRenderer::collectDirectionalLights() {
  enumerate(renderer, [&](Plugin* plugin, const char* type) {
    if (std::strcmp(type, "MayaLightDirect") != 0) return;
    const ParamReader p{teskOf(plugin), frameTime};
    ShDirectionalLight l;
    l.color = p.has("color") ? p.getColor("color") : Color(0.0f);
    // A declared radius is raised to the smallest disk the projector is prepared for; the fixed
    // value applies only when the class does not declare the parameter.
    l.radius = p.has("shadowRadius") ? std::max(p.getFloat("shadowRadius"), sunDiskRadius) : missingShadowRadius;
    l.direction = p.has("transform") ? normalize(p.getAxis("transform")) : Vector(0, 0, 1);
    lights.push_back(l);
  });
}

void ShRenderer::getSun() {
  enumerate(renderer, [&](Plugin* plugin, const char* type) {
    if (std::strcmp(type, "SunLight") != 0) return;
    const ParamReader p{teskOf(plugin), frameTime};
    // Skips this sun alone if its class lacks one of the parameters; the enumeration goes on with
    // the next plugin.
    for (const char* name : {"turbidity", "ozone", "intensity_multiplier", "size_multiplier", "up_vector", "transform"})
      if (!p.has(name)) return;
    const Vector d = normalize(p.getAxis("transform"));
    const Vector up = normalize(p.getVector("up_vector"));
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
    // hence the clamp. The angle is 0 for a sun straight along `up` and pi / 2 at the horizon.
    const float zenith = std::acos(std::clamp(dotf(up, d), -1.0f, 1.0f));
    Color disc, illum;
    computeSunColor(zenith, p.getFloat("turbidity"), p.getFloat("ozone"),
                    double(p.getFloat("size_multiplier")) * sunRadiusKm, sunWaterVapour, 0, disc, &illum);
    ShDirectionalLight l;
    l.direction = d;
    // With an intensity of 0.5 and a unit scale of 1 the factor is 1. The size multiplier enters
    // only through the computed colour, as the radius below is the same for each sun.
    l.color = illum * (p.getFloat("intensity_multiplier") * unitsScale * 2.0f);
    l.radius = sunDiskRadius;
    lights.push_back(l);
  });
}

// A light without the settable interface is left as it is. The collecting methods do not look at
// `enabled`, so they still find these lights when a later frame collects them again.
void ShRenderer::switchOffDirectionalLights() {
  enumerate(renderer, [&](Plugin* plugin, const char* type) {
    if (std::strcmp(type, "MayaLightDirect") != 0 && std::strcmp(type, "SunLight") != 0) return;
    if (auto* settable = static_cast<SettableParamInterface*>(plugin->getInterface(EXT_SETTABLE_PARAM)))
      settable->setParam("enabled", 0, 0.0);
  });
}

// The instance id picks the node record and the forest turns the hit on the original face into
// three points with weights. Their blended transfer vector is multiplied with `light` term by
// term. What cannot be looked up, such as an unbound node or a face out of range, is black.
Color ShRenderer::shade(TeskContext& rc) {
  TeskShadeData* sd = rc.rayresult.shadeData;
  auto* part = sd ? static_cast<DefaultTeskShadeData*>(sd->getInterface(EXT_DEFAULT_SHADE_DATA)) : nullptr;
  const int index = part ? part->getInstanceID() : -1;
  if (index < 0 || size_t(index) >= nodes.size() || rc.threadIndex < 0 || rc.threadIndex >= scratchThreads)
    return Color(0.0f);
  const ShNodeRecord& n = nodes[size_t(index)];
  const int f = rc.rayresult.faceIndex;
  if (!n.isBound() || f < 0 || f >= n.numFaces()) return Color(0.0f);
  // Must be the same choice of index array as in bindNodes, which checked that array against the
  // number of points in the file.
  const int* facePoints = n.distribution == 1 ? n.faceNormals.data() : n.faces.data();
  const float bary[3] = {rc.rayresult.bary.x, rc.rayresult.bary.y, rc.rayresult.bary.z};
  int points[3];
  float b[3];
  n.forest.locate(f, bary, facePoints, points, b);
  const size_t values = size_t(numCoeffs) * size_t(numChannels);
  // The block of this thread: with 9 coefficients of 3 channels, thread 2 starts at float 54. The
  // thread index was checked above against the number of blocks.
  float* t = scratch.data() + size_t(rc.threadIndex) * values;
  interpolateTransfer(n.coefficients, values, points, b, t);
  float result[3] = {0, 0, 0};
  if (numChannels == 3) {
    for (int k = 0; k < numCoeffs; k++)
      for (int c = 0; c < 3; c++) result[c] += t[3 * size_t(k) + size_t(c)] * light[3 * size_t(k) + size_t(c)];
  } else {
    for (int k = 0; k < numCoeffs; k++) result[0] += t[size_t(k) * size_t(numChannels)] * light[3 * size_t(k)];
    result[1] = result[2] = result[0];
  }
  // A series cut off at a finite band can swing below zero, so each channel is clamped on its own:
  // (0.4, -0.02, 0.1) becomes (0.4, 0, 0.1).
  return Color(std::max(result[0], 0.0f), std::max(result[1], 0.0f), std::max(result[2], 0.0f));
}

}  // namespace TUtils
