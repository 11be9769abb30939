// tesk-render: the stand-in for the renderer core's render loop. Loads the
// plug-in libraries of its folders, reads a JSON scene, renders one frame and
// writes the image (PNG or OpenEXR by the file's extension).
#include "framework/base/ProgramMain.h"
#include "platform/renderer/ChannelImages.h"
#include "platform/renderer/ElementChannels.h"
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "tools/paramdump/PluginManager.h"
#include "tools/paramdump/StderrLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

using namespace TUtils;

namespace {

const char* usage =
    "Renders a Tesk scene file.\n"
    "\n"
    "Usage:\n"
    "  tesk-render [options] <scene.json>\n"
    "\n"
    "Options:\n"
    "  -plugindir <folders>  the plug-in folders, separated by ';' (default: the\n"
    "                        plugins folder beside the program's bin folder)\n"
    "  -o <file>             the image file (.png or .exr); replaces the scene's;\n"
    "                        the render channels the scene's \"channels\" asks for\n"
    "                        go beside it (image.png and channel 131: image.131.exr),\n"
    "                        and so do the images of its host render elements\n"
    "                        (the element \"normals\": image.normals.exr)\n"
    "  -depth <file.exr>     also writes the depth pass: the distance to the first\n"
    "                        hit through each pixel's centre, alpha 0 where none\n"
    "  -threads <n>          render threads (default: one per processor)\n"
    "  -rayserver <name>     the main ray server: embree (the default: the core's\n"
    "                        own, on Intel Embree) or default (the ray-server\n"
    "                        library's kd-trees, as the environment geometry uses)\n"
    "  -q                    no progress output\n"
    "  -help                 this text\n";

std::string defaultPluginDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./plugins";
  return (exe.parent_path().parent_path() / "plugins").string();
}

int fail(const std::string& message) {
  std::fprintf(stderr, "tesk-render: %s\n", message.c_str());
  return 1;
}

}  // namespace

namespace {

// The program's work; `subject` names the file or object worked on.
int run(int argc, char** argv, std::string& subject) {
  std::string pluginDir = defaultPluginDir(), scenePath, depthPath;
  RenderOptions options;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "-plugindir" || a == "-o" || a == "-depth" || a == "-threads" || a == "-rayserver") {
      const char* v = value();
      if (!v) {
        std::fprintf(stderr, "tesk-render: %s needs a value\n\n%s", a.c_str(), usage);
        return 2;
      }
      if (a == "-plugindir") pluginDir = v;
      if (a == "-o") options.output = v;
      if (a == "-depth") depthPath = v;
      if (a == "-rayserver") {
        const std::string name = v;
        if (name != "embree" && name != "default") {
          std::fprintf(stderr, "tesk-render: -rayserver takes embree or default, not \"%s\"\n", v);
          return 2;
        }
        options.rayServer = name == "embree" ? RayServerKind::embree : RayServerKind::defaultServer;
      }
      if (a == "-threads") {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (!*v || *end || n < 1 || n > 1024) {
          std::fprintf(stderr, "tesk-render: -threads takes a number from 1 to 1024, not \"%s\"\n", v);
          return 2;
        }
        options.threads = int(n);
      }
    } else if (a == "-help" || a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      return 0;
    } else if (a == "-q") {
      options.quiet = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "tesk-render: unknown option %s\n\n%s", a.c_str(), usage);
      return 2;
    } else if (scenePath.empty()) {
      scenePath = a;
    } else {
      std::fprintf(stderr, "tesk-render: one scene file at a time (%s and %s)\n", scenePath.c_str(), a.c_str());
      return 2;
    }
  }
  if (scenePath.empty()) {
    std::fputs(usage, stderr);
    return 2;
  }
  subject = scenePath;
  if (!depthPath.empty() && std::filesystem::path(depthPath).extension() != ".exr")
    return fail("the depth pass goes to an .exr file, not \"" + depthPath + "\"");
  options.depth = !depthPath.empty();

  int code = 0;
  StderrLog log("tesk-render");
  auto* manager = openScenePlugins(pluginDir.c_str(), "/tesk_*.so", &log);
  log.close();
  if (manager->enumLibraries(nullptr) <= 1) {
    code = fail("no plug-in libraries in \"" + pluginDir + "\"; use -plugindir");
  } else {
    Scene scene;
    std::string error;
    RenderResult result;
    bool ok = false;
    try {
      ok = loadScene(scenePath, *manager, scene, error) && renderScene(scene, options, result, error) &&
           writeImage(result.outputPath, result.image, error) &&
           (depthPath.empty() || writeEXR(depthPath, result.depth, error));
      for (size_t i = 0; ok && i < result.channels.size(); i++)
        ok = writeEXR(channelImagePath(result.outputPath, result.channelIds[i]), result.channels[i], error);
      for (size_t i = 0; ok && i < result.elements.size(); i++)
        ok = writeEXR(elementImagePath(result.outputPath, result.elementFiles[i]), result.elements[i], error);
    } catch (const std::bad_alloc&) {
      error = scenePath + ": out of memory";
    } catch (const char* text) {  // the framework's allocation failure inside a plug-in
      error = scenePath + ": out of memory: " + text;
    }
    if (!ok) {
      code = fail(error);
    } else if (!options.quiet) {
      std::fprintf(stderr, "%s: %dx%d, %d samples, %d threads, %.2f s -> %s\n", scenePath.c_str(),
                   result.image.width, result.image.height, result.samples, result.threads, result.seconds,
                   result.outputPath.c_str());
    }
  }
  closeScenePlugins(manager);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::string subject;
  return TUtils::runProgramMain("tesk-render", subject, [&] { return run(argc, argv, subject); });
}
