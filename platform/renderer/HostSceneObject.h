// The common part of the core types HostTexmap, HostMtl and
// HostRenderElement: a host object (a texture map, a material or a render
// element of a host library) in a scene. Its
// parameters: "library" (the host library file: a full path, else found
// beside the scene, in the working folder, or in the host plug-in folders
// of the build beside the program, hostplugins/ and testplugins/host/),
// "class" (its class or internal name) and "set" (a list of "name=value"
// texts, as hostprobe's -set; a value that names a file beside the scene
// becomes that file's path). prepare loads the library through the host's
// loader (each file once per process), creates the object and sets its
// parameters; the render loop calls it before any plug-in's renderBegin and
// stops the render on failure. "libraries" (library files, found as
// "library" is) are loaded before the "set" texts, whose values may name
// their classes (a map of another library in a material's slot). "props" (a list of "name=value" texts, as
// hostprobe's -prop) sets published properties at the first frameBegin,
// when the render's host scene has given its nodes their render ids; a
// property that cannot be set is said and left out. The render brackets run the host object's
// (Update first, RenderBegin and RenderEnd, and a material's TRenderMtl ones) at time 0,
// and Update again at each frameBegin with the render's host scene as the
// host's core interface (so that a map's node lists find their nodes);
// in between the renderer for the host's log writes to the render's
// progress object. A map or material is named as the scene plug-in.
// shadeContext gives the renderer's shade context of a shading point. From
// each frameBegin the global context names the renderer (an object of
// Tesk's class) and the scene's tone operator, and the renderer for the
// host's record (getRenderGlobalContext) holds the render's thread count.
//
// Threads: prepare and the brackets on the render loop's thread; the
// shading calls of the derived types from every render thread at once.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "framework/base/TeskPlugin.h"
#include "platform/host/sdk/MtlBase.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/trender/TeskCore.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <string>
#include <vector>

class Mtl;

namespace TUtils {

class TRenderMtl;

class HostSceneObject : public TeskPlugin {
public:
  HostSceneObject(TeskPluginDesc* desc, SClass_ID superClass);
  ~HostSceneObject() override;
  template <class T>
  static void declareHostParams(ParamBlock<T> p) {
    p.String("library", "", "The host library file (beside the scene, or a full path)").bind(&T::library);
    p.String("class", "", "The host class (its class or internal name)").bind(&T::className);
    p.String("libraries", "", "Host libraries whose classes the \"set\" values name (loaded first)").list();
    p.String("set", "", "The host object's parameters, each \"name=value\" as hostprobe -set takes them").list();
    p.String("lent", "",
             "In place of \"library\" and \"class\": the live host object lent under this name (lendHostObject), "
             "used as it is and not deleted");
    p.String("props", "",
             "The host object's published properties, each \"name=value\" as hostprobe -prop takes them (nodes by "
             "their names among the scene's host nodes)")
        .list();
  }

  // The host object made and its parameters set; false with the parameter
  // at fault and the reason.
  bool prepare(std::string& param, std::string& why);
  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  CharString library;
  CharString className;
  // The host object when it is a material (the one a host node of the
  // render shows), else null.
  Mtl* hostMaterial() const;

protected:
  // The renderer's shade context at the context's hit, with the hit's mapped surface (uvw and basis per channel).
  TeskShadeContext shadeContext(TeskContext& rc);
  // The render's global context that the host object's calls see.
  RenderGlobalContext& globalContext() { return global; }
  // The host's time of a frame (the core interface's ticks per frame, else 160).
  static TimeValue hostTicks(double frames);
  // What a derived type asks of the object it was given, once made; false with the reason.
  virtual bool checkObject(std::string& why) { return true; }

  ReferenceTarget* target = nullptr;  // the host object, once prepared
  bool lent = false;                  // the target is a lent object: its owner deletes it
  MtlBase* object = nullptr;          // the same, when it is a texture map or a material

private:
  SClass_ID superClass;
  TRenderMtl* renderMtl = nullptr;  // the object's renderer-side material part, or null
  RenderGlobalContext global;
  Renderer* renderingRenderer = nullptr;  // the global context's renderer (Tesk's class), owned
  TRenderGlobalContext renderRecord;      // published from the first frameBegin to renderEnd
  // prepare's one run: the host object (made, or why not).
  bool makeObject(std::string& param, std::string& why);
  bool tried = false;
  bool prepared = false;
  bool propsApplied = false;
  std::string failedParam, failure;
  std::vector<std::string> nodeSets;  // "set" texts naming nodes: applied once the render's host scene is there
};

// A live host object a render's scene may name ("lent"), or with null the
// name withdrawn; the lender keeps it alive while a render uses it. Main
// thread.
void lendHostObject(const std::string& name, ReferenceTarget* object);

// The object of a scene plug-in that holds a host object, or null.
HostSceneObject* hostSceneObjectOf(Plugin* plugin);
// The descriptors the render program registers (type names "HostTexmap",
// "HostMtl" and "HostRenderElement").
PluginDesc* hostTexmapDesc();
PluginDesc* hostMtlDesc();
PluginDesc* hostRenderElementDesc();

}  // namespace TUtils
