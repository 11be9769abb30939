// tesk-render: the stand-in for the renderer core's render loop. Loads the
// plug-in libraries of its folders, reads a JSON scene, renders a frame (or a
// run of frames) and writes the images (PNG, OpenEXR, JPEG, TIFF, SGI or TGA
// by the file's extension, as the scene's image-format settings ask).
#include "framework/base/ProgramMain.h"
#include "platform/renderer/ChannelImages.h"
#include "platform/renderer/ElementChannels.h"
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "tools/paramdump/PluginManager.h"
#include "tools/paramdump/StderrLog.h"

#include <cerrno>
#include <chrono>
#include <climits>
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
    "  -o <file>             the image file (.png, .exr, .jpg, .tif, .sgi or .tga);\n"
    "                        replaces the scene's;\n"
    "                        the render channels the scene's \"channels\" asks for\n"
    "                        go beside it (image.png and channel 131: image.131.exr),\n"
    "                        and so do the images of its host render elements\n"
    "                        (the element \"normals\": image.normals.exr)\n"
    "  -depth <file.exr>     also writes the depth pass: the distance to the first\n"
    "                        hit through each pixel's centre, alpha 0 where none\n"
    "  -threads <n>          render threads (default: one per processor)\n"
    "  -frame <n>            the frame to render (its time is n; default: the\n"
    "                        scene's \"frame\" in \"render\", else 0)\n"
    "  -frames <a>-<b>       renders frames a to b (a <= b) in one render, each\n"
    "                        image named by its frame number (out.png, frame 3:\n"
    "                        out0003.png)\n"
    "  -rayserver <name>     the main ray server: embree (the default: the core's\n"
    "                        own, on Intel Embree) or default (the ray-server\n"
    "                        library's kd-trees, as the environment geometry uses)\n"
    "  -q                    no progress output\n"
    "  -help                 this text\n";

// The folder follows the running binary, not the current folder: /opt/x/bin/tesk-render gives
// /opt/x/plugins. Only when the link cannot be read is plugins looked for below the current
// folder.
std::string defaultPluginDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./plugins";
  return (exe.parent_path().parent_path() / "plugins").string();
}

// A whole number of int range; false for anything else.
bool parseFrame(const char* text, const char** end, int& out) {
  char* stop = nullptr;
  // strtol reports overflow through errno but does not reset it on success, so an older ERANGE
  // would reject a good number.
  errno = 0;
  const long n = std::strtol(text, &stop, 10);
  // stop == text means no number was found. Text after the number is no failure here: the caller
  // gets its start in end and decides, since -frames has to read on from there.
  if (stop == text || errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
  *end = stop;
  out = int(n);
  return true;
}

// The image of frame n of a run: the frame number in `padding` digits
// (the output settings', 4 unless they say) before the extension.
std::string framePath(const std::string& path, int n, int padding) {
  const std::filesystem::path p(path);
  char number[32];
  // A number wider than the padding is kept whole, and a minus sign takes one of the places: with
  // padding 4, frame 12345 gives 12345 and frame -3 gives -003.
  std::snprintf(number, sizeof number, "%0*d", padding, n);
  return (p.parent_path() / (p.stem().string() + number + p.extension().string())).string();
}

// Gives exit code 1 for work that failed; mistakes on the command line return 2 from run instead.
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
    // Stepping i past the value keeps the loop from reading it again as an option or a scene. The
    // value may itself begin with a dash, so -frame -3 works.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "-plugindir" || a == "-o" || a == "-depth" || a == "-threads" || a == "-rayserver" || a == "-frame" ||
        a == "-frames") {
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
      if (a == "-frame") {
        const char* end = nullptr;
        // The test of *end demands that the number is the whole text, so 3x is refused.
        if (!parseFrame(v, &end, options.frame) || *end) {
          std::fprintf(stderr, "tesk-render: -frame takes a whole number, not \"%s\"\n\n%s", v, usage);
          return 2;
        }
        // Frame 0 is a valid request, so the number alone could not show that the option was
        // given.
        options.frameGiven = true;
      }
      if (a == "-frames") {
        const char* end = nullptr;
        // The order matters: end is usable only after the first number was read. For -5--2 the
        // first call reads -5 and stops at the second dash, and the next one starts after it and
        // reads -2. A lone 3 fails because no dash follows.
        const bool numbers = parseFrame(v, &end, options.firstFrame) && *end == '-' &&
                             parseFrame(end + 1, &end, options.lastFrame) && !*end;
        if (!numbers || options.firstFrame > options.lastFrame) {
          std::fprintf(stderr, "tesk-render: -frames takes a range <a>-<b> of whole numbers with a <= b, not \"%s\"\n\n%s",
                       v, usage);
          return 2;
        }
        options.frameRange = true;
      }
      if (a == "-threads") {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        // No errno test is needed: strtol clamps an overflowing number to the limits of long,
        // which lie outside 1 to 1024.
        if (!*v || *end || n < 1 || n > 1024) {
          std::fprintf(stderr, "tesk-render: -threads takes a number from 1 to 1024, not \"%s\"\n", v);
          return 2;
        }
        options.threads = int(n);
      }
    } else if (a == "-help" || a == "--help" || a == "-h") {
      // Arguments are handled from left to right, so a mistake before -help is reported instead of
      // this text.
      std::fputs(usage, stdout);
      return 0;
    } else if (a == "-q") {
      options.quiet = true;
    } else if (!a.empty() && a[0] == '-') {
      // This test must come after those of the known options. A lone dash ends up here too.
      std::fprintf(stderr, "tesk-render: unknown option %s\n\n%s", a.c_str(), usage);
      return 2;
    } else if (scenePath.empty()) {
      // An empty argument leaves scenePath empty and so still counts as no scene.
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
  // Checked before any plug-in is loaded, so a wrong name does not cost a whole render. The
  // comparison is case-sensitive: .EXR is refused.
  if (!depthPath.empty() && std::filesystem::path(depthPath).extension() != ".exr")
    return fail("the depth pass goes to an .exr file, not \"" + depthPath + "\"");
  options.depth = !depthPath.empty();

  int code = 0;
  StderrLog log("tesk-render");
  auto* manager = openScenePlugins(pluginDir.c_str(), "/tesk_*.so", &log);
  log.close();
  // A count of 1 still means that no plug-in library was found.
  if (manager->enumLibraries(nullptr) <= 1) {
    code = fail("no plug-in libraries in \"" + pluginDir + "\"; use -plugindir");
  } else {
    // The scene belongs to this block so that it is gone before closeScenePlugins below closes the
    // manager its plug-ins come from.
    Scene scene;
    std::string error;
    RenderResult result;
    bool ok = false;
    // Each frame's images as it ends; a run of frames numbers them.
    int images = 0;
    // The callback holds references to this block's variables, so it may run only while they live,
    // as it does during renderScene below. It reports a failed write by returning false with the
    // reason in why.
    options.frameDone = [&](int n, const RenderResult& r, std::string& why) {
      const ElementFileNaming& naming = r.elementNaming;
      // Only a range numbers its files; a single frame chosen with -frame keeps the plain path.
      auto named = [&](const std::string& path) {
        return options.frameRange ? framePath(path, n, naming.framePadding) : path;
      };
      // An element's own folder, when the settings ask for one, is made as its file is written.
      auto writeElement = [&](const std::string& path, const Image& image) {
        // The result in ec is not looked at: an existing folder is no error, and a folder that
        // could not be made shows when the file is written.
        std::error_code ec;
        if (naming.separateFolders) std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        return writeEXR(path, image, why, r.writeOptions);
      };
      // The first write that fails stops the others, so why keeps that file's message. The depth
      // pass is written without the scene's write options.
      bool written = writeImage(named(r.outputPath), r.image, why, r.writeOptions) &&
                     (depthPath.empty() || writeEXR(named(depthPath), r.depth, why));
      // channels and channelIds run in parallel, index by index. The frame number is added after
      // the channel's: img.png with channel 131, frame 3 and padding 2 gives img.13103.exr.
      for (size_t i = 0; written && i < r.channels.size(); i++)
        written = writeElement(named(channelImagePath(r.outputPath, r.channelIds[i], naming)), r.channels[i]);
      for (size_t i = 0; written && i < r.elements.size(); i++)
        written = writeElement(named(elementImagePath(r.outputPath, r.elementFiles[i], naming)), r.elements[i]);
      // Counts calls, failed writes included. After a successful render, 0 therefore means that no
      // frame delivered an image, which picks the report below.
      images++;
      return written;
    };
    // This clock covers loading and rendering and serves the report without an image; the other
    // report prints the render's own seconds.
    const auto started = std::chrono::steady_clock::now();
    try {
      // A scene that fails to load is never rendered, and error then holds the loader's message.
      // When either call throws, ok keeps its false, so the handlers only need to set the text.
      ok = loadScene(scenePath, *manager, scene, error) && renderScene(scene, options, result, error);
    } catch (const std::bad_alloc&) {
      error = scenePath + ": out of memory";
    } catch (const char* text) {  // the framework's allocation failure inside a plug-in
      error = scenePath + ": out of memory: " + text;
    }
    if (!ok) {
      code = fail(error);
    } else if (!options.quiet && images == 0) {
      // The frames were the global light manager's work (its export flag 1).
      const int frames = options.frameRange ? options.lastFrame - options.firstFrame + 1 : 1;
      std::fprintf(stderr, "%s: %d frame%s exported, %.2f s, no image\n", scenePath.c_str(), frames,
                   frames == 1 ? "" : "s",
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    } else if (!options.quiet) {
      // The irradiance pre-passes' share of the time, when the frame had any.
      char prepass[48] = "";
      // Without pre-pass rays the text stays empty and the line below prints nothing in its place.
      if (result.prepassRays > 0) std::snprintf(prepass, sizeof prepass, " (pre-pass %.2f s)", result.prepassSeconds);
      // After a range the line names one file, that of the frame number held in result, not the
      // whole run.
      std::fprintf(stderr, "%s: %dx%d, %d samples, %d threads, %.2f s%s -> %s\n", scenePath.c_str(),
                   result.image.width, result.image.height, result.samples, result.threads, result.seconds, prepass,
                   options.frameRange ? framePath(result.outputPath, result.frame, result.elementNaming.framePadding).c_str() : result.outputPath.c_str());
    }
  }
  // Failures since the manager was opened also come through here, as they set code instead of
  // returning. The early returns above all happen before it exists.
  closeScenePlugins(manager);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::string subject;
  // The lambda captures subject by reference, so the scene's name that run stores ends up in
  // main's own string.
  return TUtils::runProgramMain("tesk-render", subject, [&] { return run(argc, argv, subject); });
}
