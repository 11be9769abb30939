/*
 * Ties one host object to the life of a scene plug-in. prepare obtains the object, either lent
 * under a name or created from a library class, and remembers the outcome. The render and frame
 * brackets then update it, pass the loop's events on to it and its material part, and publish the
 * global context. shadeContext builds a fresh context for each hit and points it at that same
 * global context, so the brackets must have filled it before shading threads read it. Texts that
 * name scene nodes wait for the first frameBegin.
 */
#include "platform/renderer/HostSceneObject.h"

#include "framework/DefaultTeskShadeData.h"
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "platform/core/AssetPath.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/ThreadManager.h"
#include "platform/host/HostClassRegistry.h"
#include "platform/host/HostFunctionCall.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Mtl.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostProbe.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/Renderer.h"
#include "platform/host/sdk/ToneOperator.h"
#include "platform/host/trender/TRenderMtl.h"
#include "platform/host/trender/TeskCore.h"
#include "platform/host/trender/TeskProgressCallback.h"
#include "platform/renderer/HostMtl.h"
#include "platform/renderer/HostRenderElement.h"
#include "platform/renderer/HostScene.h"
#include "platform/renderer/HostCamera.h"
#include "platform/renderer/HostLight.h"
#include "platform/renderer/HostTexmap.h"
#include "platform/renderer/SceneHostLibraries.h"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <map>
#include <sstream>
#include <vector>

namespace TUtils {

namespace {

// Keeps the first error line an object reports while its parameters are set
// (a shader file that does not load): the scene is broken, and the line
// names what broke it.
class FirstErrorLine : public ProgressCallback {
public:
  std::string text;

protected:
  // Later errors are dropped once text is filled, and the lock keeps two reporting threads from
  // both finding it empty. A line of nothing but blanks and newlines is trimmed to empty, so the
  // next error takes its place.
  void writeLine(LineKind kind, int, const char* line) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (kind != lineError || !text.empty() || !line) return;
    text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  }

private:
  std::mutex mutex;
};

// The host's ticks per frame where no host scene says otherwise.
constexpr int kTicksPerFrame = 160;

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// "name=value" with a value that names a file beside the scene as that
// file's path (as the host finds a scene's files), else as it is.
std::string besideScene(const std::string& assignment) {
  // Only the first '=' splits, so a value may itself contain one. For "map=wood.png" eq is 3, the
  // value is "wood.png", and the result is "map=" followed by the path found.
  const size_t eq = assignment.find('=');
  // A text without '=' or with nothing after it goes back unchanged, which leaves the judgement to
  // the parameter setter.
  if (eq == std::string::npos || eq + 1 == assignment.size()) return assignment;
  const std::string value = assignment.substr(eq + 1);
  if (!std::filesystem::path(value).is_relative()) return assignment;
  const std::string found = resolveAssetPath(value.c_str());
  return found == value ? assignment : assignment.substr(0, eq + 1) + found;
}

}  // namespace

HostSceneObject::HostSceneObject(TeskPluginDesc* desc, SClass_ID superClass)
    : TeskPlugin(desc), superClass(superClass) {}

HostSceneObject::~HostSceneObject() {
  // The published pointer leads into this object, so it must not outlive it. The comparison leaves
  // alone a record that another object has published since.
  if (getRenderGlobalContext() == &renderRecord) setRenderGlobalContext(nullptr);
  if (target && !lent) target->DeleteMe();
  if (renderingRenderer) renderingRenderer->DeleteMe();
}

namespace {

// The table is built at its first use, and no lock guards it.
std::map<std::string, ReferenceTarget*>& lentObjects() {
  static std::map<std::string, ReferenceTarget*> objects;
  return objects;
}

}  // namespace

void lendHostObject(const std::string& name, ReferenceTarget* object) {
  // Lending under a name already in use replaces the earlier object; withdrawing an unknown name
  // does nothing.
  if (object) lentObjects()[name] = object;
  else lentObjects().erase(name);
}

// A failure is as final as a success: later calls repeat the stored answer and create nothing.
// param and why have meaning only when the result is false, since a successful run can leave a
// parameter name such as "set" in param.
bool HostSceneObject::prepare(std::string& param, std::string& why) {
  if (tried) {
    param = failedParam, why = failure;
    return prepared;
  }
  tried = true;
  prepared = makeObject(failedParam, failure);
  param = failedParam, why = failure;
  return prepared;
}

bool HostSceneObject::makeObject(std::string& param, std::string& why) {
  // A lent name takes precedence over "library" and "class". This branch returns before
  // "libraries" and "set" are read, so the lender's parameter values stay as they are; "props" are
  // still applied at the first frameBegin.
  TeskPluginParameter* lentName = getParameter("lent");
  const char* lentAs = lentName ? lentName->getString(0) : nullptr;
  if (lentAs && *lentAs) {
    param = "lent";
    const auto found = lentObjects().find(lentAs);
    // The super class test is what makes the static_cast to MtlBase below valid.
    if (found == lentObjects().end() || found->second->SuperClassID() != superClass) {
      why = std::string("no ") + superClassName(superClass) + " is lent as " + quoted(lentAs);
      return false;
    }
    target = found->second;
    lent = true;
    if (superClass == TEXMAP_CLASS_ID || superClass == MATERIAL_CLASS_ID) object = static_cast<MtlBase*>(target);
    if (!checkObject(why)) {
      // Clearing target keeps the destructor from touching an object that belongs to the lender.
      target = nullptr, object = nullptr, lent = false;
      return false;
    }
    if (object) renderMtl = static_cast<TRenderMtl*>(object->GetInterface(I_TRENDERMTL));
    return true;
  }
  const std::string cls = className.ptr() ? className.ptr() : "";
  const HostClass* c = sceneHostClass(library.ptr() ? library.ptr() : "", cls, param, why);
  if (!c) return false;
  if (c->desc->SuperClassID() != superClass) {
    why = quoted(cls) + " is no " + superClassName(superClass) + " class";
    return false;
  }
  Animatable* made = c->desc->Create(FALSE);
  // Until these tests pass the result is known only as an Animatable, so it is discarded with
  // DeleteThis; afterwards it is owned as a ReferenceTarget and goes through DeleteMe.
  if (!made || !made->IsRefTarget() || made->SuperClassID() != superClass) {
    if (made) made->DeleteThis();
    why = "class " + quoted(cls) + " made no object";
    return false;
  }
  target = static_cast<ReferenceTarget*>(made);
  if (superClass == TEXMAP_CLASS_ID || superClass == MATERIAL_CLASS_ID) {
    object = static_cast<MtlBase*>(made);
    object->SetName(CStr(getPluginName() ? getPluginName() : ""));
  }
  // Every later failure leaves through here. The pointers are cleared so that the destructor does
  // not delete the object again and the brackets find nothing to call.
  auto drop = [&] {
    target->DeleteMe();
    target = nullptr;
    object = nullptr;
    return false;
  };
  if (!checkObject(why)) return drop();
  TeskPluginParameter* libs = getParameter("libraries");
  for (int i = 0; libs && i < libs->getCount(); i++) {
    const char* file = libs->getString(i);
    std::string where;
    // The call is made to load the file, so only a fault laid on "library" counts; a null result
    // blamed on another parameter is passed over.
    if (!sceneHostClass(file ? file : "", "", where, why) && where == "library") {
      param = "libraries";
      return drop();
    }
  }
  // A lookup passed over above may have left its reason in why.
  why.clear();
  param = "set";
  TeskPluginParameter* sets = getParameter("set");
  const int n = sets ? sets->getCount() : 0;
  FirstErrorLine reported;
  // reported lives on this stack frame, so the earlier progress object has to be put back on every
  // way out of the loop.
  ProgressCallback* const before = getTeskProgressCallback() ? getTeskProgressCallback()->progress : nullptr;
  setTeskProgress(&reported);
  for (int i = 0; i < n; i++) {
    const char* s = sets->getString(i);
    // Node texts are put off, which changes the order: given A, a node text N and then B, the
    // object receives A, B, and N only at the first frameBegin.
    if (namesNodeParameter(target, s ? s : "")) {
      nodeSets.push_back(s);
      continue;
    }
    const bool set = setHostParameter(target, besideScene(s ? s : ""), sceneHostClasses(), why);
    // A setter can return true and still have logged an error, so success needs both signs. In
    // that case why becomes the assignment, a colon and the logged line.
    if (set && reported.text.empty()) continue;
    if (set) why = std::string(s ? s : "") + ": " + reported.text;
    setTeskProgress(before);
    return drop();
  }
  setTeskProgress(before);
  if (object) renderMtl = static_cast<TRenderMtl*>(object->GetInterface(I_TRENDERMTL));
  return true;
}

void HostSceneObject::renderBegin(TeskRenderer* renderer) {
  TeskPlugin::renderBegin(renderer);
  std::string param, why;
  // Runs prepare only if nobody has yet. A failure found by an earlier call is not logged again
  // here, and the object stays null.
  if (!tried && !prepare(param, why))
    if (ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr)
      log->error("%s: parameter \"%s\": %s; it shades nothing\n", getPluginName(), param.c_str(), why.c_str());
  if (!object) return;
  setTeskProgress(renderer ? renderer->getSequenceData().progress : nullptr);
  // The host updates a map or material before it renders with it.
  Interval valid = FOREVER;
  object->Update(global.time, valid);
  object->RenderBegin(global.time);
  if (renderMtl) renderMtl->renderBegin(global.time, renderer);
}

void HostSceneObject::frameBegin(TeskRenderer* renderer) {
  TeskPlugin::frameBegin(renderer);
  // The render is Tesk's: its global context names the renderer by class
  // and carries the scene's tone operator; the renderer for the host's
  // record knows the render's threads.
  if (!renderingRenderer) renderingRenderer = newHostRenderer(teskRendererClassID());
  global.renderer = renderingRenderer;
  auto* tones = static_cast<ToneOperatorInterface*>(GetCOREInterface(toneOperatorInterfaceID()));
  global.pToneOp = tones ? tones->GetToneOperator() : nullptr;
  ThreadManager* threads = renderer ? renderer->getSequenceData().threadManager : nullptr;
  renderRecord.numThreads = threads ? threads->getNumThreads() : 0;
  // Published after the thread count is filled in. Each object publishes its own record, so the
  // last frameBegin to run decides which one is current.
  setRenderGlobalContext(&renderRecord);
  if (renderer) {
    global.camToWorld = hostMatrix(renderer->getFrameData().camToWorld);
    global.worldToCam = hostMatrix(renderer->getFrameData().worldToCam);
  }
  // The test is on target, not object, because host objects that are neither maps nor materials
  // take node texts and properties too.
  if (target) {
    // The render's host scene is the core interface while the properties
    // are set and the object updates: node lists name its nodes.
    HostScene* hs = activeHostScene();
    // The core interface is global to the process, so any exit added before the restore below must
    // put it back as well.
    Interface* before = GetCOREInterface();
    if (hs && hs->hostScene()) SetCOREInterface(hs->hostScene());
    if (!propsApplied) {
      // Set before the texts are tried, so one that fails is logged once and not retried at each
      // frame.
      propsApplied = true;
      for (const std::string& s : nodeSets) {
        std::string why;
        if (!setHostParameter(target, s, sceneHostClasses(), why))
          if (ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr)
            log->error("%s: parameter \"set\": %s; it is left out\n", getPluginName(), why.c_str());
      }
      TeskPluginParameter* props = getParameter("props");
      const HostClass* c = sceneHostClasses().find(target->SuperClassID(), target->ClassID());
      for (int i = 0; props && i < props->getCount(); i++) {
        const char* spec = props->getString(i);
        std::string answer, why;
        if (!hostProperty(target, c ? c->desc : nullptr, spec ? spec : "", hs ? hs->hostScene() : nullptr, answer, why))
          if (ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr)
            log->error("%s: parameter \"props\": %s; it is left out\n", getPluginName(), why.c_str());
      }
    }
    if (object) {
      Interval valid = FOREVER;
      // Comes after the texts above, so that values set in this frame are taken up before shading.
      object->Update(global.time, valid);
    }
    SetCOREInterface(before);
  }
  if (renderMtl) renderMtl->frameBegin(global.time, renderer);
}

void HostSceneObject::frameEnd(TeskRenderer* renderer) {
  if (renderMtl) renderMtl->frameEnd(renderer);
  TeskPlugin::frameEnd(renderer);
}

void HostSceneObject::renderEnd(TeskRenderer* renderer) {
  if (getRenderGlobalContext() == &renderRecord) setRenderGlobalContext(nullptr);
  // Closes in the reverse order of renderBegin: the material part first, then the host object.
  if (renderMtl) renderMtl->renderEnd(renderer);
  if (object) object->RenderEnd(global.time);
  // The log is detached only after RenderEnd, so lines written there still reach the render's
  // progress object.
  setTeskProgress(nullptr);
  TeskPlugin::renderEnd(renderer);
}

Mtl* HostSceneObject::hostMaterial() const {
  return superClass == MATERIAL_CLASS_ID ? static_cast<Mtl*>(object) : nullptr;
}

TimeValue HostSceneObject::hostTicks(double frames) {
  const int perFrame = GetCOREInterface() ? GetCOREInterface()->GetTicksPerFrame() : kTicksPerFrame;
  // Rounds to the nearest tick: at 160 ticks per frame, 1.005 frames is 160.8 and gives 161, where
  // truncation would give 160.
  return TimeValue(std::lround(frames * perFrame));
}

TeskShadeContext HostSceneObject::shadeContext(TeskContext& rc) {
  TeskShadeContext sc(rc, &global, global.time);
  // Surface and node data are filled in independently; whatever the hit does not offer keeps the
  // value the context was constructed with.
  if (PluginBase* data = rc.rayresult.shadeData) {
    if (auto* surface = static_cast<MappedSurface*>(data->getInterface(EXT_MAPPED_SURFACE))) {
      const Vector uvw = surface->getUVWcoords(rc, 1);
      sc.uvw = Point3(uvw.x, uvw.y, uvw.z);
      sc.surface = surface;
    }
    // The hit's node: the loop's id of it, and the host scene's node of that id.
    if (auto* base = static_cast<DefaultTeskShadeData*>(data->getInterface(EXT_DEFAULT_SHADE_DATA))) {
      sc.nodeID = base->getInstanceID();
      if (HostScene* hs = activeHostScene()) {
        INode* node = hs->nodeOfRenderID(sc.nodeID);
        sc.setNode(node);
        // Looked up by face as well as node, since the faces of one mesh can carry different
        // material ids.
        sc.mtlNum = hs->mtlNumOf(node, rc.rayresult.faceIndex);
      }
    }
  }
  return sc;
}

HostSceneObject* hostSceneObjectOf(Plugin* plugin) {
  if (!plugin) return nullptr;
  // A descriptor is compared by address, and a match proves the type for the static_cast. A new
  // derived type needs its own line here, or its plug-ins yield null.
  if (plugin->getPluginDesc() == hostTexmapDesc()) return static_cast<HostTexmap*>(plugin);
  if (plugin->getPluginDesc() == hostMtlDesc()) return static_cast<HostMtl*>(plugin);
  if (plugin->getPluginDesc() == hostRenderElementDesc()) return static_cast<HostRenderElement*>(plugin);
  if (plugin->getPluginDesc() == hostCameraDesc()) return static_cast<HostCamera*>(plugin);
  if (plugin->getPluginDesc() == hostLightDesc()) return static_cast<HostLight*>(plugin);
  return nullptr;
}

}  // namespace TUtils
