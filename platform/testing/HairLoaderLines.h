// The lines the host hair loader (HairTrObj2011, a start-up library of the
// host plug-in folder) writes to the debug output whatever the scene holds:
// when its library loads and unloads, and around every render of a host
// scene that makes no helper node. A test of another library's answer
// leaves them out (the loader's own tests read them).
#pragma once
#include <cstring>
#include <string>

namespace TUtils {

inline void dropHairLoaderLines(std::string& out) {
  for (const char* line : {"HairTrRenderNotify -- register\n", "HairTrRenderNotify -- unregister\n",
                           "HairTrRenderNotify::PreRender\n", "HairTrRenderNotify::PostRender\n",
                           "Helper Nodes deleted: 0\n"})
    for (size_t at; (at = out.find(line)) != std::string::npos;) out.erase(at, std::strlen(line));
}

}  // namespace TUtils
