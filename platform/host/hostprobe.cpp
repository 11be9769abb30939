// hostprobe: plays the host application from the command line.
//   hostprobe [-plugindir dir]... -list
//   hostprobe [-plugindir dir]... [<Class>] [-set name=value]... [-save file] [-load file] [-dump]
//             [-eval WxH out.exr] [-dialog [-script file]]
// The steps run in that order: create, set, save, load (the loaded object
// takes the created one's place), dump, eval, dialog. Without -plugindir the folder is
// ../hostplugins beside the program's folder.
#include "platform/host/HostDialogProbe.h"
#include "platform/host/HostEval.h"
#include "platform/host/HostObjectFile.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostProbe.h"
#include "platform/core/ProgressCallback.h"
#include "platform/host/trender/TeskProgressCallback.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

int usage() {
  std::cerr << "usage: hostprobe [-plugindir dir]... -list\n"
               "       hostprobe [-plugindir dir]... [<Class>] [-set name=value]... [-save file] [-load file] [-dump]\n"
               "                 [-eval WxH out.exr] [-dialog [-script file]]\n";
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

int main(int argc, char** argv) {
  std::vector<std::string> folders, sets;
  std::string className, savePath, loadPath;
  bool list = false, dump = false;
  std::string evalSize, evalPath, scriptPath;
  bool dialog = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "-plugindir" && more) folders.push_back(argv[++i]);
    else if (a == "-list") list = true;
    else if (a == "-set" && more) sets.push_back(argv[++i]);
    else if (a == "-save" && more) savePath = argv[++i];
    else if (a == "-load" && more) loadPath = argv[++i];
    else if (a == "-dump") dump = true;
    else if (a == "-eval" && i + 2 < argc) evalSize = argv[++i], evalPath = argv[++i];
    else if (a == "-dialog") dialog = true;
    else if (a == "-script" && more) scriptPath = argv[++i];
    else if (a[0] != '-' && className.empty()) className = a;
    else return usage();
  }
  if (!list && className.empty() && loadPath.empty()) return usage();
  if (!scriptPath.empty() && !dialog) return usage();
  if (folders.empty()) folders.push_back(folderBesideProgram("hostplugins"));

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

  Held object;
  std::string why;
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
  if (dump && object.obj) dumpHostObject(object.obj, std::cout);
  if (!evalPath.empty()) {
    int w = 0, h = 0;
    char rest = 0;
    if (std::sscanf(evalSize.c_str(), "%dx%d%c", &w, &h, &rest) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384) {
      std::cerr << "hostprobe: -eval takes a size WxH (1 to 16384 each), not \"" << evalSize << "\"\n";
      return 1;
    }
    TUtils::Image image;
    if (!object.obj || !evalHostObject(object.obj, w, h, image, why) || !TUtils::writeEXR(evalPath, image, why)) {
      std::cerr << "hostprobe: " << (object.obj ? why : "-eval needs an object") << "\n";
      return 1;
    }
  }
  if (dialog && !probeDialog(object.obj, scriptPath, classes, std::cout, why)) {
    std::cout.flush();
    std::cerr << "hostprobe: " << why << "\n";
    return 1;
  }
  return 0;
}
