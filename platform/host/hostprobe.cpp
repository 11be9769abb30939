// hostprobe: plays the host application from the command line.
//   hostprobe [-plugindir dir]... -list
//   hostprobe [-plugindir dir]... [<Class>] [-set name=value]... [-save file] [-load file] [-dump] [-ranges]
//             [-eval WxH out.exr] [-dialog [-script file] [-snap id out.exr]] [-scene file.json]
//             [-call name [arg]...]... [-prop name[=value]]... [-sc name=value]... [-lens [ticks]]
//             [-create [-script file]] [-draw node] [-camera [t]] [-resolve name=path]... [-on node]
// -resolve puts an entry in the host's file resolution (a file name of any
// asset type resolves to the path) before anything else runs. -on names a node of the -scene
// whose object -call and -prop work on. The steps run in that order: scene, create, set, save, load (the loaded
// object takes the created one's place), dump, calls and properties (in
// their order), lens, eval, dialog, create, draw, camera. -lens prints the lens record a camera's
// sampler gets at that time (0 unless given). -ranges dumps with each parameter's range. -scene builds the host scene of a scene
// file's host nodes (and prints its nodes without a class). Without -plugindir the folder is
// ../hostplugins beside the program's folder.
#include "framework/base/ProgramMain.h"
#include "platform/core/ProgressCallback.h"
#include "platform/host/HostCreateProbe.h"
#include "platform/host/HostDialogProbe.h"
#include "platform/host/HostEval.h"
#include "platform/host/HostFunctionCall.h"
#include "platform/host/HostLensProbe.h"
#include "platform/host/HostObjectFile.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostProbe.h"
#include "platform/host/HostSceneFile.h"
#include "platform/host/sdk/IFileResolutionManager.h"
#include "platform/host/sdk/ScriptListener.h"
#include "platform/host/trender/TeskProgressCallback.h"

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

int usage() {
  std::cerr << "usage: hostprobe [-plugindir dir]... -list\n"
               "       hostprobe [-plugindir dir]... [<Class>] [-set name=value]... [-save file] [-load file] [-dump] [-ranges]\n"
               "                 [-eval WxH out.exr] [-dialog [-script file] [-snap id out.exr]] [-scene file.json]\n"
               "                 [-call name [arg]...]... [-prop name[=value]]... [-sc name=value]... [-lens [ticks]]\n"
               "                 [-create [-script file]] [-draw node] [-camera [t]] [-resolve name=path]... [-on node]\n";
  return 2;
}

// Deletes the object when it goes (before the libraries close).
struct Held {
  ReferenceTarget* obj = nullptr;
  void reset(ReferenceTarget* o) {
    if (obj) obj->DeleteMe();
    obj = o;
  }
  ~Held() { reset(nullptr); }
};

}  // namespace

namespace {

// The program's work; `subject` names the file or object worked on.
int run(int argc, char** argv, std::string& subject) {
  std::vector<std::string> folders, sets;
  std::string className, savePath, loadPath;
  bool list = false, dump = false, ranges = false;
  std::string evalSize, evalPath, scriptPath;
  bool dialog = false, create = false, camera = false;
  DialogSnap snap;
  bool snapping = false;
  bool lens = false;
  double lensTicks = 0;
  std::string scenePath, drawNode, onNode;
  TimeValue cameraTime = 0;
  std::vector<std::string> shadeFields;  // -sc, for -eval
  std::vector<std::string> resolves;     // -resolve name=path
  // -call's and -prop's in their order: {"call" or "prop", name, args...}.
  std::vector<std::vector<std::string>> scripting;
  auto option = [](const std::string& a) {
    return a == "-plugindir" || a == "-list" || a == "-set" || a == "-save" || a == "-load" || a == "-dump" || a == "-ranges" ||
           a == "-eval" || a == "-dialog" || a == "-script" || a == "-scene" || a == "-call" || a == "-prop" || a == "-sc" ||
           a == "-lens" || a == "-create" || a == "-draw" || a == "-camera" || a == "-resolve" || a == "-snap" || a == "-on";
  };
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "-plugindir" && more) folders.push_back(argv[++i]);
    else if (a == "-list") list = true;
    else if (a == "-set" && more) sets.push_back(argv[++i]);
    else if (a == "-save" && more) savePath = argv[++i];
    else if (a == "-load" && more) loadPath = argv[++i];
    else if (a == "-dump") dump = true;
    else if (a == "-ranges") dump = ranges = true;
    else if (a == "-eval" && i + 2 < argc) evalSize = argv[++i], evalPath = argv[++i];
    else if (a == "-dialog") dialog = true;
    else if (a == "-snap" && i + 2 < argc) {
      char* end = nullptr;
      const long id = std::strtol(argv[++i], &end, 10);
      if (*end || id < 0 || id > INT_MAX) return usage();
      snap.control = int(id), snap.path = argv[++i], snapping = true;
    }
    else if (a == "-lens") {
      lens = true;
      // An optional time in ticks.
      char* end = nullptr;
      if (more) {
        const double t = std::strtod(argv[i + 1], &end);
        if (end != argv[i + 1] && !*end) lensTicks = t, i++;
      }
    }
    else if (a == "-create") create = true;
    else if (a == "-draw" && more) drawNode = argv[++i];
    else if (a == "-on" && more) onNode = argv[++i];
    else if (a == "-camera") {
      camera = true;
      if (more && !option(argv[i + 1])) {
        char* end = nullptr;
        const long t = std::strtol(argv[i + 1], &end, 10);
        if (*end || t < INT_MIN || t > INT_MAX) return usage();
        cameraTime = TimeValue(t), i++;
      }
    }
    else if (a == "-script" && more) scriptPath = argv[++i];
    else if (a == "-scene" && more) scenePath = argv[++i];
    else if (a == "-sc" && more) shadeFields.push_back(argv[++i]);
    else if (a == "-resolve" && more) resolves.push_back(argv[++i]);
    else if (a == "-prop" && more) scripting.push_back({"prop", argv[++i]});
    else if (a == "-call" && more) {
      scripting.push_back({"call", argv[++i]});
      while (i + 1 < argc && !option(argv[i + 1])) scripting.back().push_back(argv[++i]);
    }
    else if (a[0] != '-' && className.empty()) className = a;
    else return usage();
  }
  if (!list && className.empty() && loadPath.empty() && scenePath.empty()) return usage();
  if (!scripting.empty() && className.empty() && loadPath.empty() && onNode.empty()) return usage();
  if (!onNode.empty() && (scenePath.empty() || !className.empty() || !loadPath.empty())) return usage();
  if (!scriptPath.empty() && !dialog && !create) return usage();
  if (snapping && !dialog) return usage();
  if ((create || !drawNode.empty()) && className.empty() && scenePath.empty()) return usage();
  if (folders.empty()) folders.push_back(folderBesideProgram("hostplugins"));
  subject = !loadPath.empty() ? loadPath : className;
  for (const std::string& r : resolves) {
    const size_t eq = r.find('=');
    if (eq == 0 || eq == std::string::npos) return usage();
    using namespace MaxSDK::AssetManagement;
    for (AssetType type : {kBitmapAsset, kOtherAsset, kPhotometricAsset})
      IFileResolutionManager::GetInstance()->setPath(r.substr(0, eq), type, r.substr(eq + 1));
  }

  // The host objects' log (a shader that does not load, say) on standard error from the first step on.
  TUtils::ProgressCallback log;
  TUtils::setTeskProgress(&log);
  struct LogOff {
    ~LogOff() { TUtils::setTeskProgress(nullptr); }
  } logOff;
  HostPluginManager manager;
  for (const std::string& f : folders) manager.loadFolder(f, std::cerr);
  const HostClassRegistry& classes = manager.registry();
  if (list) listHostClasses(classes, std::cout);

  std::string why;
  HostScene scene(&classes);
  if (!scenePath.empty()) {
    RegistryObjectMaker maker(classes);
    if (!loadHostScene(scenePath, scene, &classes, why, &maker)) {
      std::cerr << "hostprobe: " << why << "\n";
      return 1;
    }
    if (className.empty() && loadPath.empty()) printHostScene(scene, std::cout);
  }
  Held object;
  if (!className.empty()) {
    const HostClass* c = classes.find(className.c_str());
    if (!c) {
      std::cerr << "hostprobe: no host class \"" << className << "\"\n";
      return 1;
    }
    Animatable* made = c->desc->Create(FALSE);
    if (!made || !made->IsRefTarget()) {
      std::cerr << "hostprobe: class \"" << className << "\" made no object\n";
      if (made) made->DeleteThis();
      return 1;
    }
    object.reset(static_cast<ReferenceTarget*>(made));
    for (const std::string& s : sets)
      if (!setHostParameter(object.obj, s, classes, why)) {
        std::cerr << "hostprobe: " << className << ": " << why << "\n";
        return 1;
      }
  } else if (!sets.empty() || !savePath.empty()) {
    return usage();
  }
  if (!savePath.empty() && !saveObjectFile(object.obj, savePath, why)) {
    std::cerr << "hostprobe: " << why << "\n";
    return 1;
  }
  if (!loadPath.empty()) {
    ReferenceTarget* loaded = loadObjectFile(loadPath, classes, why);
    if (!loaded) {
      std::cerr << "hostprobe: " << why << "\n";
      return 1;
    }
    object.reset(loaded);
  }
  if (dump && object.obj) dumpHostObject(object.obj, std::cout, 0, ranges);
  if (!scripting.empty()) {
    // The object made or loaded, or the one a scene node carries (the scene owns that one).
    ReferenceTarget* target = object.obj;
    if (!onNode.empty()) {
      HostSceneNode* n = scene.find(onNode);
      if (!n || !n->object) {
        std::cerr << "hostprobe: -on: no node \"" << onNode << "\" with an object\n";
        return 1;
      }
      target = n->object;
    }
    const HostClass* c = classes.find(target->SuperClassID(), target->ClassID());
    for (const std::vector<std::string>& s : scripting) {
      std::string answer;
      const std::vector<std::string> args(s.begin() + 2, s.end());
      const bool ok = s[0] == "call" ? callHostFunction(target, c ? c->desc : nullptr, s[1], args, &scene, answer, why)
                                     : hostProperty(target, c ? c->desc : nullptr, s[1], &scene, answer, why);
      if (!ok) {
        std::cerr << "hostprobe: " << why << "\n";
        return 1;
      }
      std::cout << s[1].substr(0, s[1].find('=')) << " = " << answer << "\n";
      // What the function wrote to the scripting listener.
      if (const std::string heard = listenerText(true); !heard.empty()) std::cout << "listener: " << heard;
    }
  }
  if (lens && (!object.obj || !printLensRecord(object.obj, lensTicks, std::cout, why))) {
    std::cerr << "hostprobe: " << (object.obj ? why : "-lens needs an object") << "\n";
    return 1;
  }
  ShadeFields fields;
  for (const std::string& f : shadeFields)
    if (!setShadeField(f, &scene, fields, why)) {
      std::cerr << "hostprobe: " << why << "\n";
      return 1;
    }
  if (!shadeFields.empty() && evalPath.empty()) return usage();
  if (!evalPath.empty()) {
    int w = 0, h = 0;
    char rest = 0;
    if (std::sscanf(evalSize.c_str(), "%dx%d%c", &w, &h, &rest) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384) {
      std::cerr << "hostprobe: -eval takes a size WxH (1 to 16384 each), not \"" << evalSize << "\"\n";
      return 1;
    }
    TUtils::Image image;
    if (!object.obj || !evalHostObject(object.obj, w, h, image, why, fields) || !TUtils::writeEXR(evalPath, image, why)) {
      std::cerr << "hostprobe: " << (object.obj ? why : "-eval needs an object") << "\n";
      return 1;
    }
  }
  if (dialog && !probeDialog(object.obj, dialog ? scriptPath : "", classes, std::cout, why, snapping ? &snap : nullptr)) {
    std::cout.flush();
    std::cerr << "hostprobe: " << why << "\n";
    return 1;
  }
  if (create && !probeCreate(*classes.find(className.c_str()), scene, dialog ? "" : scriptPath, std::cout, why)) {
    std::cout.flush();
    std::cerr << "hostprobe: " << why << "\n";
    return 1;
  }
  if (!drawNode.empty() && !printNodeDrawing(scene, drawNode, cameraTime, std::cout, why)) {
    std::cerr << "hostprobe: " << why << "\n";
    return 1;
  }
  if (camera) {
    // After a creation, the first camera it placed; else the object made.
    ReferenceTarget* subject = object.obj;
    for (const auto& n : scene.nodes())
      if (create && n->object && n->object->SuperClassID() == CAMERA_CLASS_ID) {
        subject = n->object;
        break;
      }
    if (!printCameraState(subject, cameraTime, std::cout, why)) {
      std::cerr << "hostprobe: " << why << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string subject;
  return TUtils::runProgramMain("hostprobe", subject, [&] { return run(argc, argv, subject); });
}
