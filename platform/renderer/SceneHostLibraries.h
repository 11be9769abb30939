// The host libraries the scenes of a process name: each file is loaded
// once through the host's loader (and stays loaded, its classes
// registered) the first time a scene names it by "library" (a full path,
// else found beside the scene, in the working folder, or in the build's
// host plug-in folders beside the program, hostplugins/ and
// testplugins/host/). Scene objects are deleted before the process ends,
// the libraries with it. Loading takes a lock; scene set-up runs on the
// render loop's thread.
#pragma once
#include "platform/host/HostSceneFile.h"

#include <string>

namespace TUtils {

// The class of a host library as "library" names it; null with the
// parameter at fault ("library" or "class") and the reason.
const HostClass* sceneHostClass(const std::string& library, const std::string& cls, std::string& param,
                                std::string& why);
// The host's start-up libraries (HostPluginManager::loadStartupLibraries
// over the build's host plug-in folder, hostplugins/ beside the program):
// loaded once, before the first render of a host scene, so that render
// notifications of libraries no scene names (the hair loader's) are in
// place. Empty, or the lines of the libraries that did not load.
std::string loadStartupHostLibraries();
// The classes of every host library a scene loaded.
const HostClassRegistry& sceneHostClasses();

// The host scene's object maker over the same libraries.
class SceneObjectMaker : public HostSceneObjectMaker {
public:
  Animatable* make(const std::string& library, const std::string& cls, std::string& why) override;
  const HostClassRegistry& registry() override;
};

}  // namespace TUtils
