// texprobe: evaluates one texture of a scene at the points read from
// standard input, one answer per line (see TexProbe.h and this folder's README.md).
#include "framework/base/ProgramMain.h"
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/renderer/TexProbe.h"
#include "tools/paramdump/PluginManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

const char* usage =
    "Evaluates a texture of a Tesk scene at points read from standard input.\n"
    "\n"
    "Usage:\n"
    "  texprobe [options] <scene.json> <plugin>[::<output>]\n"
    "  texprobe [options] -rt <target> <output> [<variable>] [-bitmaps <folder>]\n"
    "           <scene.json> <plugin>[::<output>]\n"
    "\n"
    "Each input line is \"x y z [nx ny nz [dx dy dz]]\": a hit at that point with\n"
    "that normal (default 0 0 1) seen along that direction (default 0 0 -1).\n"
    "Each answer is \"r g b a\", one float, a vector or a transform (its three\n"
    "columns, then its offset: twelve numbers).\n"
    "\n"
    "Options:\n"
    "  -plugindir <folders>  the plug-in folders, separated by ';'\n"
    "  -threads <n>          the renderer's threads (default 1)\n"
    "  -depth <d>            the ray depth (default 0)\n"
    "  -flags <n>            the ray flags (default 0)\n"
    "  -time <t>             the frame and ray time (default 0)\n"
    "  -mtlid <n>            the probed surface's material id (default 0)\n"
    "  -bump                 print the bump instead of the value\n"
    "  -dp ax ay az bx by bz the hit's position differentials (default none)\n"
    "  -dd ax ay az bx by bz the ray direction's differentials, view x and view y\n"
    "                        (default none)\n"
    "  -box x0 y0 z0 x1 y1 z1  the surface's bounding box (default 0 0 0 1 1 1)\n"
    "  -object m00 m01 m02 m10 m11 m12 m20 m21 m22 ox oy oz\n"
    "                        the object-to-world transform (three columns, then\n"
    "                        the offset); points are in world space\n"
    "  -miss                 the ray hit nothing (points give the ray's direction only)\n"
    "  -camera x y z         the frame camera's position (default 0 0 0)\n"
    "  -camaxes rx ry rz ux uy uz vx vy vz\n"
    "                        the frame camera's right, up and view axes (default\n"
    "                        1 0 0  0 1 0  0 0 -1)\n"
    "  -rt                   print the texture's real-time description for <target>\n"
    "                        (\"MaterialDescriptor\", \"OCL\", ...) and <output> instead:\n"
    "                        the text, then its functions, float arrays, include files\n"
    "                        and bitmaps; reads no points. For a material, <output>\n"
    "                        names the OpenCL fragment (\"initBRDF\", \"evalBRDF\", ...)\n"
    "  -bitmaps <folder>     with -rt, write each bitmap as <folder>/bitmap-<index>.png\n";

std::string defaultPluginDir() {
  // The folder next to the one that holds the program: /opt/tesk/bin/texprobe gives
  // /opt/tesk/plugins. If the link cannot be read, the error code avoids an exception and the
  // current folder's \"plugins\" is used.
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./plugins";
  return (exe.parent_path().parent_path() / "plugins").string();
}

bool number(const char* text, double lo, double hi, double& out) {
  // The whole text must be one number within the inclusive bounds: an empty text and \"3x\" fail,
  // and so does NaN, for which both comparisons are false. `out` is written even when the result
  // is false, so callers must look at the result first.
  char* end = nullptr;
  out = std::strtod(text, &end);
  return *text && !*end && out >= lo && out <= hi;
}

// The description after its text: the function table, the float arrays,
// the include files and the bitmaps (written into `bitmaps` when given).
bool printDescription(const ShaderSource& source, const OCLData& data, const std::string& bitmaps) {
  std::fputs(source.getText().c_str(), stdout);
  for (int i = 0; i < source.getFunctionCount(); i++)
    std::printf("function %s:\n%s", source.getFunctionName(i), source.getFunctionText(i));
  for (const OCLData::FloatArray& a : data.getFloatArrays())
    std::printf("float array %s: %d floats at %d\n", a.name.c_str(), a.count, a.offset);
  for (const std::string& f : data.getIncludeFiles()) std::printf("include %s\n", f.c_str());
  const std::vector<OCLData::Bitmap>& all = data.getBitmaps();
  for (size_t i = 0; i < all.size(); i++) {
    // A bitmap comes either as a file name or as pixels; only the second kind can be written out.
    if (!all[i].file.empty()) {
      // Read by the real-time renderer itself: nothing to write.
      std::printf("bitmap %zu: file %s, gamma %.9g, flags %d\n", i, all[i].file.c_str(), double(all[i].gamma),
                  all[i].flags);
      continue;
    }
    std::printf("bitmap %zu: %d x %d\n", i, all[i].width, all[i].height);
    // Without a folder the bitmaps are listed but not written.
    if (bitmaps.empty()) continue;
    // Files are named by index: a plug-in's instance name is no file name.
    const std::string path = (std::filesystem::path(bitmaps) / ("bitmap-" + std::to_string(i) + ".png")).string();
    std::string error;
    // The first file that cannot be written ends the listing. What was printed before stays on
    // standard output, and the caller turns the false into exit status 1.
    if (!writeBitmapPNG(path, all[i].width, all[i].height, all[i].pixels.data(), error)) {
      std::fprintf(stderr, "texprobe: %s\n", error.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// The program's work; `subject` names the file or object worked on.
int run(int argc, char** argv, std::string& subject) {
  // The result is the exit status: 2 for a command line that is refused, before any plug-in is
  // loaded, 1 for a scene, texture, point or bitmap that fails, otherwise 0.
  std::string pluginDir = defaultPluginDir(), scenePath, target, bitmaps;
  std::vector<std::string> positional;
  bool rt = false;
  TexProbeOptions options;
  // Options and positional arguments may be mixed in any order; the positional ones are collected
  // and given their meaning after the loop, once it is known whether -rt was among them.
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "-plugindir" || a == "-threads" || a == "-depth" || a == "-flags" || a == "-time" ||
        a == "-mtlid") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "texprobe: %s needs a value\n\n%s", a.c_str(), usage);
        return 2;
      }
      // The next argument is taken as the value whatever it looks like, so \"-time -1\" works
      // although -1 starts like an option.
      const char* v = argv[++i];
      double x = 0;
      bool ok = true;
      if (a == "-plugindir") pluginDir = v;
      if (a == "-threads") ok = number(v, 1, 1024, x), options.threads = int(x);
      if (a == "-depth") ok = number(v, 0, 1e6, x), options.depth = int(x);
      if (a == "-flags") ok = number(v, 0, 4294967295.0, x), options.flags = unsigned(x);
      if (a == "-time") ok = number(v, -1e30, 1e30, x), options.time = x;
      if (a == "-mtlid") ok = number(v, -2147483648.0, 2147483647.0, x), options.materialId = int(x);
      // The options that count something accept whole numbers only: 1.5 is refused since its
      // integer part is 1, while 1e3 passes. -time may have a fraction. The range is tested first,
      // so the conversion to int64_t sees only values that fit.
      if (!ok || (a != "-plugindir" && a != "-time" && x != double(int64_t(x)))) {
        std::fprintf(stderr, "texprobe: %s does not take \"%s\"\n", a.c_str(), v);
        return 2;
      }
    } else if (a == "-bump") {
      options.bump = true;
    } else if (a == "-miss") {
      options.miss = true;
    } else if (a == "-dp" || a == "-dd" || a == "-box" || a == "-object" || a == "-camera" || a == "-camaxes") {
      // How many numbers follow: three vectors and an offset for -object, three axes for -camaxes,
      // one point for -camera, two vectors for the rest.
      const int n = a == "-object" ? 12 : a == "-camaxes" ? 9 : a == "-camera" ? 3 : 6;
      double x[12];
      for (int k = 0; k < n; k++) {
        // Looks at the next argument before moving to it, so a missing number at the end of the
        // command line is reported and not read. The bound of 1e30 lies within the range of float,
        // to which the values are narrowed below.
        if (i + 1 >= argc || !number(argv[i + 1], -1e30, 1e30, x[k])) {
          std::fprintf(stderr, "texprobe: %s needs %d numbers\n", a.c_str(), n);
          return 2;
        }
        i++;
      }
      // Three consecutive numbers from index k. Only the first n entries of x are set, so each
      // option may ask just for groups below its own count.
      auto vec = [&](int k) { return Vector(float(x[k]), float(x[k + 1]), float(x[k + 2])); };
      if (a == "-dp") options.dPdx = vec(0), options.dPdy = vec(3);
      if (a == "-dd") options.dDdx = vec(0), options.dDdy = vec(3);
      if (a == "-box") options.box = true, options.boxMin = vec(0), options.boxMax = vec(3);
      if (a == "-object")
        options.object = true, options.objectToWorld = Transform(Matrix(vec(0), vec(3), vec(6)), vec(9));
      if (a == "-camera") options.cameraPosition = vec(0);
      if (a == "-camaxes") options.cameraAxes[0] = vec(0), options.cameraAxes[1] = vec(3), options.cameraAxes[2] = vec(6);
    } else if (a == "-rt") {
      rt = true;
    } else if (a == "-bitmaps") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "texprobe: %s needs a value\n\n%s", a.c_str(), usage);
        return 2;
      }
      bitmaps = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      // Reached after all known options, so a scene path that begins with '-' ends up here as
      // well; writing it as ./-name avoids that.
      std::fprintf(stderr, "texprobe: unknown option %s\n\n%s", a.c_str(), usage);
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  // -rt: target, output, an optional variable, then the scene and the texture.
  const size_t wanted = rt ? (positional.size() == 5 ? 5 : 4) : 2;
  // -bitmaps makes sense only with -rt and is refused without it. The extra argument is named only
  // when there is one: with three positionals and no -rt, positional[2] is the first beyond the
  // two wanted.
  if (positional.size() != wanted || (!rt && !bitmaps.empty())) {
    if (positional.size() > wanted)
      std::fprintf(stderr, "texprobe: one scene and one texture (extra \"%s\")\n", positional[wanted].c_str());
    else
      std::fputs(usage, stderr);
    return 2;
  }
  std::string rtTarget, rtOutput, rtVariable;
  if (rt) {
    rtTarget = positional[0];
    rtOutput = positional[1];
    if (wanted == 5) rtVariable = positional[2];
  }
  // Counted from the end, the scene and the texture have the same place in all forms: indices 0
  // and 1 of two, 2 and 3 of four, 3 and 4 of five.
  scenePath = positional[wanted - 2];
  // Set before the loading starts. It is the caller's string, so the name is still there if an
  // exception leaves this function.
  subject = scenePath;
  target = positional[wanted - 1];

  int code = 0;
  auto* manager = openScenePlugins(pluginDir.c_str());
  {
    // The inner block sets the order of destruction: the probe goes first, then the scene, and
    // both are gone before closeScenePlugins is called on the manager they were set up with.
    Scene scene;
    std::string error;
    TexProbe probe;
    // The probe begins only if the scene was loaded, and either failure leaves its reason in
    // `error`. probe.end() is called only after a begin that succeeded.
    if (!loadScene(scenePath, *manager, scene, error) || !probe.begin(scene, target, options, error)) {
      std::fprintf(stderr, "texprobe: %s\n", error.c_str());
      code = 1;
    } else if (rt) {
      ShaderSource source;
      OCLData data;
      if (!probe.describe(rtTarget, rtOutput, rtVariable, source, data, error)) {
        std::fprintf(stderr, "texprobe: %s: %s\n", target.c_str(), error.c_str());
        code = 1;
      } else if (!printDescription(source, data, bitmaps)) {
        code = 1;
      }
      // Reached whether or not the description could be made, so each successful begin is matched
      // by an end.
      probe.end();
    } else {
      std::string line, answer;
      while (std::getline(std::cin, line)) {
        // Blank lines get no answer, so the answers match the non-blank input lines one by one.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // The first point that fails ends the run. The answers before it have been printed, and
        // the break still leads to probe.end().
        if (!probe.probe(line, answer, error)) {
          std::fprintf(stderr, "texprobe: %s\n", error.c_str());
          code = 1;
          break;
        }
        std::printf("%s\n", answer.c_str());
      }
      probe.end();
    }
  }
  closeScenePlugins(manager);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::string subject;
  // The lambda captures `subject` by reference and runProgramMain is given the same string, so a
  // name stored by run is visible to both.
  return TUtils::runProgramMain("texprobe", subject, [&] { return run(argc, argv, subject); });
}
