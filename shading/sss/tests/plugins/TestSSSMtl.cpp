// A test-only material on the SSS2 kit: it owns an SSSLightMap (the pre-pass
// map, its file modes, its sharing by prepass_id), its pre-pass hits look the
// map up with an SSSLightMapSampler of its diffuse colour, and its camera
// hits shade as a DiffuseBRDF_roughness lit by the scene's lights plus the
// tree's multiple scattering (the normalised dipole sum times R(alpha')).
// After each pre-pass the tree goes to `tree_file` as text
// (IlluminationTreeText.h), which the render tests compare with the tree
// they build from the saved map.
//
// Threads: shade runs on every render thread and only reads the tree; the
// owner's calls run while nothing shades.
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "framework/base/CharString.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "shading/sss/DiffuseBRDF_roughness.h"
#include "shading/sss/SSSLightMap.h"
#include "shading/sss/SSSLightMapSampler.h"
#include "shading/sss/SSSPrepassID.h"
#include "shading/sss/tests/IlluminationTreeText.h"

#include <cstdio>

namespace TUtils {

namespace {

constexpr const char* mtlName = "TestSSSMtl";
// Below it a normaliser leaves its channel's sum as it is.
constexpr float smallestNormaliser = 1e-6f;

float normalised(float sum, float n) { return n > smallestNormaliser ? sum / n : sum; }

}  // namespace

class TestSSSMtl : public TeskPlugin, public MaterialInterface {
public:
  explicit TestSSSMtl(TeskPluginDesc* desc) : TeskPlugin(desc), owner(*this) {}
  static void declareParams(ParamBlock<TestSSSMtl> p) {
    using M = TestSSSMtl;
    p.Color("color", Color(0.8f, 0.6f, 0.5f), "Diffuse colour and target reflectance").bind(&M::color);
    p.Float("scatter_radius", 0.5f, "Mean free path (cm, 1 cm a unit) of the multiple scattering").bind(&M::radius);
    p.Int("prepass_rate", -1, "Pre-pass rate").bind(&M::rate);
    p.Int("prepass_mode", 0, "0 single frame, 1 single frame (autosave), 2 from file").bind(&M::mode);
    p.String("prepass_fileName", "", "Pre-pass map file (the frame number goes before its extension)")
        .bind(&M::fileName);
    p.Int("prepass_id", 0, "Materials with one non-zero id share a pre-pass map").bind(&M::prepassId);
    p.Float("interpolation_accuracy", 1.0f, "Tree error threshold = 1 / this").bind(&M::accuracy);
    p.String("tree_file", "", "File that receives the tree after each pre-pass (empty: none)").bind(&M::treeFile);
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MATERIAL) return static_cast<MaterialInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void renderBegin(TeskRenderer* r) override {
    TeskPlugin::renderBegin(r);
    // The parameters come with each frameBegin; the set-up needs them now.
    if (paramList) paramList->cacheParams(0.0);
    ThreadManager* tm = r ? r->getSequenceData().threadManager : nullptr;
    owner.prepass_rate = rate;
    owner.thread_count = tm ? tm->getNumThreads() : 1;
    owner.interpolation_accuracy = accuracy;
    owner.frame = r;
    owner.no_file = 0;
    owner.prepass_mode = mode;
    owner.file_name = fileName;
    owner.setup(r, prepassId, registry);
  }
  void frameBegin(TeskRenderer* r) override {
    TeskPlugin::frameBegin(r);
    owner.params.update(r ? r->getSequenceData().progress : nullptr, mtlName);
  }
  void renderEnd(TeskRenderer* r) override {
    owner.release();
    registry.detach(r);
    TeskPlugin::renderEnd(r);
  }

  void shade(TeskContext& rc, Shadeable&) override {
    ShadeResult& out = rc.mtlresult;
    out.transparency = out.alphaTransparency = Color(0.0f);
    out.alpha = Color(1.0f);
    out.color = Color(0.0f);
    if (rc.rayFlags & rayFlagShadow) return;
    SSSLightMap& used = owner.shared_map ? *owner.shared_map : owner;
    if (rc.rayType == rayKindGlossyMap) {
      // The pre-pass's hits (and indirect rays): the map's irradiance.
      SSSLightMapSampler sampler(1, color, owner.params.scatter_gi);
      GlossyInterpolationMap* map = used.map_index >= 0 ? rc.getIrradianceMap(used.map_index) : nullptr;
      const Color e = map ? map->interpolate(rc, sampler, 0, Color(1.0f)) : sampler.estimateSample(rc, nullptr);
      out.color = e * color;
      return;
    }
    DiffuseBRDF_roughness diffuse;
    diffuse.init(rc, color);
    const Color direct = rc.evalLight(diffuse, TeskContext::LightScope::sceneLights);
    const SSS2Dipole d = owner.params.computeDipole(color, Color(radius), 1.0f, 0.0f);
    Color sum(0.0f), n(0.0f);
    used.illumination.query(rc.rayresult.wpoint, sum, n, d);
    out.color = direct + Color(normalised(sum.r, n.r), normalised(sum.g, n.g), normalised(sum.b, n.b)) * d.r;
  }

  Color color{0.8f, 0.6f, 0.5f};
  float radius = 0.5f;
  int rate = -1, mode = 0, prepassId = 0;
  float accuracy = 1;
  CharString fileName, treeFile;

private:
  // The owner, writing its tree after each pre-pass.
  class Owner : public SSSLightMap {
  public:
    explicit Owner(TestSSSMtl& mtl) : mtl(mtl) {}
    int irradianceMapDone(GlossyInterpolationMap* map) override {
      const int r = SSSLightMap::irradianceMapDone(map);
      const char* path = mtl.treeFile.ptr();
      if (path && path[0])
        if (FILE* f = std::fopen(path, "w")) {
          std::fputs(Testing::illuminationTreeText(illumination).c_str(), f);
          std::fclose(f);
        }
      return r;
    }

  private:
    TestSSSMtl& mtl;
  };

  Owner owner;
  SSSPrepassID registry;
};

namespace {

PluginClassDesc<TestSSSMtl> testSSSMtlDesc(2026122804, "TestSSSMtl", {EXT_TESK_PLUGIN, EXT_MATERIAL});
SingleLibDesc libDesc("TestSSSMtl", "Test material on the SSS2 kit's pre-pass map", &testSSSMtlDesc);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
