/*
 * Bakes the selected nodes of a scene through an installable function, the road, and makes the
 * renderer, bake elements and white material that a bake needs by class id. The renderer and the
 * elements get their parameter blocks from static class descriptors as they are constructed. A
 * caller then sets the renderer's block and calls Open, Render and Close in that order; Render
 * packs the scene, settings and fresh bitmaps of one node at a time into a job for the road. The
 * road and the live-object counts are shared by the whole process and have no lock.
 */
#include "platform/host/HostTeskRenderer.h"

#include "platform/host/sdk/BakeElement.h"
#include "platform/host/sdk/OneBlockShell.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Mtl.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <utility>

namespace TUtils {

namespace {

// Built on first use, so a road can be installed even while another file's statics are still being
// constructed.
HostBakeRoad& bakeRoad() {
  static HostBakeRoad road;
  return road;
}

// Constructors add and destructors subtract, so a kind whose objects have all been deleted is back
// at 0.
HostBakeCounts counts;

enum RendererParam : ParamID {
  rp_image_sampler = 1,
  rp_gi_on,
  rp_gi_primary,
  rp_gi_secondary,
  rp_subdivs,
  rp_depth,
  rp_environment_gi_on,
  rp_environment_gi_map_on,
  rp_environment_gi_map,
};
// The element parameter the renderer keeps as a switch of its own (a caller sets it 0).
constexpr ParamID kElementSwitch = 8;

class TeskHostRenderer;
class TotalLightElement;
class DirectLightElement;
// The descriptors stand before the parameter blocks and classes that refer to them. Statics of one
// file are constructed in the order written, so each descriptor exists when the ParamBlockDesc2
// below receives its address.
HostClassOf<TeskHostRenderer, 0> rendererDesc("Tesk", RENDERER_CLASS_ID, teskRendererClassID());
HostClassOf<TotalLightElement, 0> totalDesc("TeskTotalLightBake", BAKE_ELEMENT_CLASS_ID, totalLightBakeElementClassID());
HostClassOf<DirectLightElement, 0> directDesc("TeskDirectLightBake", BAKE_ELEMENT_CLASS_ID,
                                              directLightBakeElementClassID());

// The defaults equal those of HostBakeSettings (subdivs 8, depth 3, image sampler 1, the rest off
// or 0), which settings() returns when there is no block; change both together. Each row closes
// with its own p_end, and the last p_end closes the list.
ParamBlockDesc2 rendererParams(0, "Tesk renderer parameters", 0, &rendererDesc, P_AUTO_CONSTRUCT, 0,
  rp_image_sampler, "imageSampler_type", TYPE_INT, 0, 0, p_default, 1, p_range, 0, 3, p_end,
  rp_gi_on, "gi_on", TYPE_BOOL, 0, 0, p_default, 0, p_end,
  rp_gi_primary, "gi_primary_type", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 3, p_end,
  rp_gi_secondary, "gi_secondary_type", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 3, p_end,
  rp_subdivs, "dmcgi_subdivs", TYPE_INT, 0, 0, p_default, 8, p_range, 1, 10000, p_end,
  rp_depth, "dmcgi_depth", TYPE_INT, 0, 0, p_default, 3, p_range, 1, 100, p_end,
  rp_environment_gi_on, "environment_gi_on", TYPE_BOOL, 0, 0, p_default, 0, p_end,
  rp_environment_gi_map_on, "environment_gi_map_on", TYPE_BOOL, 0, 0, p_default, 0, p_end,
  rp_environment_gi_map, "environment_gi_map", TYPE_TEXMAP, 0, 0, p_end,
  p_end);

ParamBlockDesc2 totalParams(0, "Tesk total light bake parameters", 0, &totalDesc, P_AUTO_CONSTRUCT, 0,
  kElementSwitch, "lightingOn", TYPE_INT, 0, 0, p_default, 1, p_end,
  p_end);
ParamBlockDesc2 directParams(0, "Tesk direct light bake parameters", 0, &directDesc, P_AUTO_CONSTRUCT, 0,
  kElementSwitch, "lightingOn", TYPE_INT, 0, 0, p_default, 1, p_end,
  p_end);

class BakeElementObject : public HostBlockOwner<MaxBakeElement> {
public:
  explicit BakeElementObject(ClassDesc2& desc) : id(desc.ClassID()) {
    counts.elements++;
    // The id is set in the initialiser list, so ClassID() already answers correctly if it is asked
    // during this call.
    desc.MakeAutoParamBlocks(this);
  }
  ~BakeElementObject() override { counts.elements--; }
  Class_ID ClassID() override { return id; }

private:
  Class_ID id;
};

class TotalLightElement : public BakeElementObject {
public:
  TotalLightElement() : BakeElementObject(totalDesc) {}
};

class DirectLightElement : public BakeElementObject {
public:
  DirectLightElement() : BakeElementObject(directDesc) {}
};

// A white Lambertian surface (albedo 1).
class WhiteDiffuseMtl : public Mtl {
public:
  WhiteDiffuseMtl() { counts.materials++; }
  ~WhiteDiffuseMtl() override { counts.materials--; }
  Class_ID ClassID() override { return whiteDiffuseMtlClassID(); }
  void GetClassName(CStr& s) override { s = CStr("TeskWhiteDiffuse"); }
  // Leaves the context untouched: the surface is described only by the colour getters, and the
  // empty setters keep it white.
  void Shade(ShadeContext&) override {}
  ::Color GetAmbient(int, BOOL) override { return ::Color(0, 0, 0); }
  ::Color GetDiffuse(int, BOOL) override { return ::Color(1, 1, 1); }
  ::Color GetSpecular(int, BOOL) override { return ::Color(0, 0, 0); }
  float GetShininess(int, BOOL) override { return 0; }
  float GetShinStr(int, BOOL) override { return 0; }
  float GetXParency(int, BOOL) override { return 0; }
  void SetAmbient(::Color, TimeValue) override {}
  void SetDiffuse(::Color, TimeValue) override {}
  void SetSpecular(::Color, TimeValue) override {}
  void SetShininess(float, TimeValue) override {}
};

class TeskHostRenderer : public HostBlockOwner<Renderer>, public ITeskRenderer {
public:
  TeskHostRenderer() {
    counts.renderers++;
    rendererDesc.MakeAutoParamBlocks(this);
  }
  ~TeskHostRenderer() override { counts.renderers--; }
  Class_ID ClassID() override { return teskRendererClassID(); }
  void GetClassName(CStr& s) override { s = CStr("Tesk"); }
  BaseInterface* GetInterface(Interface_ID iid) override {
    // The cast selects the ITeskRenderer base, whose address can differ from that of the Renderer
    // base.
    return iid == teskRendererInterfaceID() ? static_cast<ITeskRenderer*>(this) : nullptr;
  }
  using Renderer::GetInterface;

  // Copies the render parameters, so later changes to the caller's struct don't reach Render. The
  // scene is only pointed to and has to outlive the Render calls; a null scene returns 0.
  int Open(INode* scene, INode*, ViewParams*, RendParams& rp, HWND, DefaultLight*, int, RendProgressCallback*) override {
    root = scene;
    params = rp;
    return root ? 1 : 0;
  }
  int Render(TimeValue t, Bitmap*, FrameRendParams&, HWND, RendProgressCallback*, ViewParams*) override;
  void Close(HWND, RendProgressCallback*) override { root = nullptr; }

private:
  HostBakeSettings settings() const;
  INode* root = nullptr;
  RendParams params;
};

HostBakeSettings TeskHostRenderer::settings() const {
  HostBakeSettings s;
  if (!block) return s;
  s.imageSampler = block->GetInt(rp_image_sampler);
  s.gi = block->GetInt(rp_gi_on) != 0;
  s.giPrimary = block->GetInt(rp_gi_primary);
  s.giSecondary = block->GetInt(rp_gi_secondary);
  s.subdivs = block->GetInt(rp_subdivs);
  s.depth = block->GetInt(rp_depth);
  s.environmentGI = block->GetInt(rp_environment_gi_on) != 0;
  s.environmentMapOn = block->GetInt(rp_environment_gi_map_on) != 0;
  // Passed on even when the environment switches are off, so the road has to look at those as
  // well.
  s.environmentMap = block->GetTexmap(rp_environment_gi_map);
  return s;
}

// Returns 1 only if at least one node was baked and none failed. With three nodes selected, the
// second switched off and the third failing, the first keeps its filled bitmaps but the result is
// 0.
int TeskHostRenderer::Render(TimeValue t, Bitmap*, FrameRendParams&, HWND, RendProgressCallback*, ViewParams*) {
  Interface* core = GetCOREInterface();
  if (!root || !core) return 0;
  if (params.rendType != RENDTYPE_BAKE_SEL) {
    core->DebugPrint("Tesk: render type %d is not rendered by the host's stand-in (only bakes, type 7)\n",
                     params.rendType);
    return 0;
  }
  // Checked before any bitmap is created; a width of 0 or one above kMaxSide ends the render with
  // no node touched.
  if (params.width < 1 || params.height < 1 || params.width > BitmapManager::kMaxSide ||
      params.height > BitmapManager::kMaxSide) {
    core->DebugPrint("Tesk: a bake of %d x %d texels is not made (1 to %d a side)\n", params.width, params.height,
                     BitmapManager::kMaxSide);
    return 0;
  }
  const HostBakeRoad& road = bakeRoad();
  bool baked = false;
  for (int i = 0; i < core->GetSelNodeCount(); i++) {
    INode* node = core->GetSelNode(i);
    auto* props = node ? static_cast<INodeBakeProperties*>(node->GetInterface(nodeBakePropertiesInterfaceID())) : nullptr;
    // A skipped node is no failure, but if all are skipped the render returns 0.
    if (!props || !props->GetBakeEnabled()) continue;
    HostBakeJob job;
    job.core = core, job.root = root, job.node = node, job.t = t;
    job.width = params.width, job.height = params.height;
    job.settings = settings();
    BitmapInfo info;
    info.SetType(BMM_FLOAT_RGBA_32), info.SetWidth(params.width), info.SetHeight(params.height);
    for (int e = 0; e < props->GetNBakeElements(); e++) {
      MaxBakeElement* element = props->GetBakeElement(e);
      if (!element) continue;
      element->SetRenderBitmap(TheManager->Create(&info));
      // An element whose bitmap could not be created is left out, so the road can get fewer
      // targets than the node has elements, even none.
      if (element->GetRenderBitmap()) job.targets.push_back({element->ClassID(), element->GetRenderBitmap()});
    }
    // Stands as the reason when the road is empty, since the test below then stops before calling
    // it; a failing road writes its own.
    std::string why = "no bake road is installed";
    if (!road || !road(job, why)) {
      core->DebugPrint("Tesk: the bake of %s failed: %s\n", node->GetName(), why.c_str());
      return 0;
    }
    baked = true;
  }
  return baked ? 1 : 0;
}

}  // namespace

// Hands back the previous road, so a caller can restore it afterwards.
HostBakeRoad setHostBakeRoad(HostBakeRoad road) { return std::exchange(bakeRoad(), std::move(road)); }

Renderer* newTeskHostRenderer() { return static_cast<Renderer*>(rendererDesc.Create(FALSE)); }

// Both ids must match: the renderer's class id with MATERIAL_CLASS_ID gives null. The white
// material has no descriptor or block here, so it is made directly.
Animatable* newHostBakeObject(SClass_ID superClass, Class_ID id) {
  if (superClass == RENDERER_CLASS_ID && id == teskRendererClassID()) return newTeskHostRenderer();
  if (superClass == BAKE_ELEMENT_CLASS_ID && id == totalLightBakeElementClassID()) return totalDesc.Create(FALSE);
  if (superClass == BAKE_ELEMENT_CLASS_ID && id == directLightBakeElementClassID()) return directDesc.Create(FALSE);
  if (superClass == MATERIAL_CLASS_ID && id == whiteDiffuseMtlClassID()) return new WhiteDiffuseMtl;
  return nullptr;
}

HostBakeCounts hostBakeCounts() { return counts; }

}  // namespace TUtils
