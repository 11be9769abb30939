/*
 * Builds white furnace scenes as JSON text, renders them with tesk-render in a separate process
 * and reduces the images to mean colours that a test can compare. A FurnaceScene from one of the
 * builders is written into a temporary folder, runProgram starts the renderer, the EXR files are
 * read back, and objectMean averages the pixels inside the object. lobeAlbedo integrates a lobe
 * numerically, without a render. A folder object must outlive each use of its files, because its
 * destructor deletes them.
 */
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include "platform/testing/Quadrature.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace TUtils {

namespace {

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Nine significant digits are enough to bring a float back unchanged from its decimal text.
std::string num(double v) {
  std::ostringstream s;
  s.precision(9);
  s << v;
  return s.str();
}

}  // namespace

MtlTempFolder::MtlTempFolder() {
  // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/testmtl-XXXXXX";
  path = mkdtemp(pattern);
}

MtlTempFolder::~MtlTempFolder() { std::filesystem::remove_all(path); }

std::string MtlTempFolder::write(const std::string& name, const std::string& text) const {
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before another program is given the path.
  std::ofstream(path / name) << text;
  return (path / name).string();
}

ProgramRun runProgram(const std::string& program, const std::string& arguments) {
  MtlTempFolder dir;
  const std::string outFile = dir.file("stdout.txt"), errFile = dir.file("stderr.txt");
  const std::string command =
      std::string(TESK_BIN_DIR) + "/" + program + " " + arguments + " >" + outFile + " 2>" + errFile;
  ProgramRun r;
  const int status = std::system(command.c_str());
  // A death by signal is reported the way a shell does it, as 128 plus the signal number: signal
  // 11 gives 139.
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) r.exitCode = 128 + WTERMSIG(status);
  // Both files must be read before the return, which destroys the folder they are in.
  r.out = readFile(outFile);
  r.errors = readFile(errFile);
  return r;
}

// The quotes are for the shell, which would otherwise end the command at the semicolon between the
// folders.
std::string pluginDirs() { return std::string("\"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\""; }

// Vertices run from the north pole at index 0 through the inner rings to the south pole, on a unit
// sphere about the Y axis. With 12 rings and 24 segments that is 11 × 24 + 2 = 266 vertices and 2
// × 24 × 11 = 528 triangles, all wound counter-clockwise as seen from outside.
std::string facetedSphereParams(int rings, int segments) {
  const double pi = 3.14159265358979323846;
  std::string v = "[0, 1, 0]";
  for (int i = 1; i < rings; i++)
    for (int j = 0; j < segments; j++) {
      const double t = pi * i / rings, p = 2 * pi * j / segments;
      v += ", [" + num(std::sin(t) * std::cos(p)) + ", " + num(std::cos(t)) + ", " + num(-std::sin(t) * std::sin(p)) +
           "]";
    }
  v += ", [0, -1, 0]";
  // The modulo closes the seam: with 24 segments, ring(1, 24) is vertex 1 again, the same as
  // ring(1, 0). ring(2, 3) is 1 + 24 + 3 = 28.
  auto ring = [&](int i, int j) { return 1 + (i - 1) * segments + j % segments; };
  const int south = 1 + (rings - 1) * segments;
  std::string f;
  auto face = [&](int a, int b, int c) {
    f += (f.empty() ? "" : ", ") + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c);
  };
  for (int j = 0; j < segments; j++) face(0, ring(1, j), ring(1, j + 1));
  for (int i = 1; i < rings - 1; i++)
    for (int j = 0; j < segments; j++) {
      face(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
      face(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
    }
  // The ring vertices come in the opposite order to the north cap, which keeps these faces turned
  // outwards.
  for (int j = 0; j < segments; j++) face(south, ring(rings - 1, j + 1), ring(rings - 1, j));
  return "{\"vertices\": [" + v + "], \"faces\": [" + f + "]}";
}

FurnaceScene closeSphereFurnace(const std::string& materialType, const std::string& mtlParams, int samples, int rings,
                                int segments) {
  FurnaceScene s;
  s.materialType = materialType;
  s.mtlParams = mtlParams;
  s.meshParams = facetedSphereParams(rings, segments);
  s.samples = samples;
  // Seen from 3.2 away, the unit sphere has an angular radius of asin(1 / 3.2), about 18.2
  // degrees, so it just fits within the 20 degrees on each side of the view axis.
  s.position[2] = 3.2f;
  s.fov = 40;
  return s;
}

FurnaceScene smallSphereFurnace(const std::string& materialType, const std::string& mtlParams, int samples) {
  FurnaceScene s = closeSphereFurnace(materialType, mtlParams, samples, 12, 24);
  s.width = s.height = 16;
  return s;
}

FurnaceScene quadFurnace(const std::string& materialType, const std::string& mtlParams, double viewDegrees,
                         int samples) {
  // The angle is measured from the quad's normal, +Z, and the camera moves on a circle of radius
  // 3.2 in the XZ plane: 60 degrees puts it at about (2.77, 0, 1.6). The narrow field of view
  // keeps the angle nearly constant over the image.
  const double theta = viewDegrees * 3.14159265358979323846 / 180;
  FurnaceScene s;
  s.materialType = materialType;
  s.mtlParams = mtlParams;
  s.meshParams = R"({"vertices": [[-4, -4, 0], [4, -4, 0], [4, 4, 0], [-4, 4, 0]], "faces": [0, 1, 2, 0, 2, 3]})";
  s.width = s.height = 16;
  s.samples = samples;
  s.fov = 6;
  s.position[0] = float(3.2 * std::sin(theta));
  s.position[1] = 0;
  s.position[2] = float(3.2 * std::cos(theta));
  return s;
}

// The integral runs over the cosine mu and the azimuth phi, whose product of steps is the solid
// angle, and is divided by the hemisphere's 2π. A lobe of constant 1 therefore gives 1, and so
// does one of 2 mu; any cosine factor has to be in the lobe itself.
double lobeAlbedo(const LobeFunction& lobe, double viewAngle, int pieces) {
  LobeGeometry g{};
  g.view[0] = std::sin(viewAngle);
  g.view[2] = std::cos(viewAngle);
  auto value = [&](double mu, double phi) {
    const double s = std::sqrt(std::max(0.0, 1 - mu * mu));
    g.light[0] = s * std::cos(phi);
    g.light[1] = s * std::sin(phi);
    g.light[2] = mu;
    double len = 0;
    for (int k = 0; k < 3; k++) {
      g.half[k] = g.view[k] + g.light[k];
      len += g.half[k] * g.half[k];
    }
    len = std::sqrt(len);
    // Opposite view and light directions have no half vector, as when both graze the surface from
    // facing sides; such a sample counts as 0 instead of dividing by zero.
    if (!(len > 1e-12)) return 0.0;
    g.viewHalf = 0;
    for (int k = 0; k < 3; k++) {
      g.half[k] /= len;
      g.viewHalf += g.half[k] * g.view[k];
    }
    return lobe(g);
  };
  return Quadrature::rectangle(value, 0, 1, 0, 2 * 3.14159265358979323846, pieces) / (2 * 3.14159265358979323846);
}

std::string writeFurnaceScene(const MtlTempFolder& dir, const std::string& name, const FurnaceScene& s) {
  // The background and the GI colour get the same grey, so a surface that loses no energy should
  // come out at the env value.
  const std::string env = "[" + num(s.env) + ", " + num(s.env) + ", " + num(s.env) + "]";
  const std::string pos = "[" + num(s.position[0]) + ", " + num(s.position[1]) + ", " + num(s.position[2]) + "]";
  // The material parameters, mesh parameters and extra plugins are pasted in as they are, so each
  // must be valid JSON. The comma after the extra plugins is added just when there are some, and a
  // mesh file takes precedence over mesh parameters.
  return dir.write(name, R"({"render": {"width": )" + std::to_string(s.width) + R"(, "height": )" +
                             std::to_string(s.height) + R"(, "samples": )" + std::to_string(s.samples) +
                             R"(, "seed": 5, "light_mis": )" + (s.lightMIS ? "true" : "false") + R"(,
      "camera": {"position": )" + pos + R"(, "target": [0, 0, 0], "up": [0, 1, 0], "fov": )" + num(s.fov) + R"(}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "furnace", "params": {"bg_color": )" + env + R"(, "gi_color": )" + env +
                             R"(}},
      )" + (s.extraPlugins.empty() ? std::string() : s.extraPlugins + ",") + R"(
      {"type": ")" + s.materialType + R"(", "name": "mtl", "params": )" + s.mtlParams + R"(},
      {"type": "GeomStaticMesh", "name": "mesh", )" +
                             (s.meshObj.empty() ? "\"params\": " + s.meshParams : "\"obj\": \"" + s.meshObj + "\"") +
                             R"(},
      {"type": "Node", "name": "object", "params": {"geometry": "@mesh", "material": "@mtl"}}
    ]})");
}

bool renderSceneText(const MtlTempFolder& dir, const std::string& text, Image& image, std::string& errors,
                     const std::string& arguments) {
  // The file names are fixed, so a second call with the same folder overwrites the first call's
  // scene and image.
  const std::string path = dir.write("scene.json", text), out = dir.file("out.exr");
  const ProgramRun r =
      runProgram("tesk-render", "-q " + arguments + " -plugindir " + pluginDirs() + " -o " + out + " " + path);
  // The renderer's messages are handed back on success too, so a caller can look for warnings.
  errors = r.errors;
  if (r.exitCode != 0) return false;
  std::string e;
  if (!readEXR(out, image, e)) {
    errors += e;
    return false;
  }
  return true;
}

bool renderFurnace(const MtlTempFolder& dir, const std::string& name, const FurnaceScene& scene, Image& image,
                   Image& depth, std::string& errors) {
  const std::string path = writeFurnaceScene(dir, name + ".json", scene);
  const std::string out = dir.file(name + ".exr"), depthOut = dir.file(name + "-depth.exr");
  const ProgramRun r =
      runProgram("tesk-render", "-q -plugindir " + pluginDirs() + " -o " + out + " -depth " + depthOut + " " + path);
  errors = r.errors;
  if (r.exitCode != 0) return false;
  std::string e;
  if (!readEXR(out, image, e) || !readEXR(depthOut, depth, e)) {
    errors += e;
    return false;
  }
  return true;
}

Mean objectMean(const Image& image, const Image& depth) {
  Mean m;
  auto seen = [&](int x, int y) {
    // Coverage is read from the depth image's fourth channel. Positions outside the image count as
    // uncovered, which leaves out the border pixels.
    return x >= 0 && y >= 0 && x < depth.width && y < depth.height && depth.pixel(x, y)[3] > 0;
  };
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      bool inner = true;
      // Requiring all nine pixels around a position drops the silhouette, where background would
      // mix into the mean. A fully covered 16 by 16 image keeps 14 × 14 = 196 pixels.
      for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++) inner &= seen(x + i, y + j);
      if (!inner) continue;
      for (int c = 0; c < 3; c++) m.rgb[c] += image.pixel(x, y)[c];
      m.pixels++;
    }
  // With no pixel counted, the divisor is 1 and the mean stays 0; callers can tell this from the
  // pixel count.
  for (double& v : m.rgb) v /= std::max(m.pixels, 1);
  return m;
}

FurnaceRender renderFurnaceMean(const FurnaceScene& scene, const std::string& label) {
  FurnaceRender r;
  MtlTempFolder dir;
  r.ok = renderFurnace(dir, "furnace", scene, r.image, r.depth, r.errors);
  if (!r.ok) return r;
  r.mean = objectMean(r.image, r.depth);
  std::printf("  %s: %.4f %.4f %.4f over %d pixels\n", label.c_str(), r.mean.rgb[0], r.mean.rgb[1], r.mean.rgb[2],
              r.mean.pixels);
  return r;
}

std::string smallDemoSceneText(const std::string& name, int width, int height, int samples) {
  const std::string folder = std::string(TESK_SOURCE_DIR) + "/scenes/";
  std::ifstream in(folder + name);
  nlohmann::json scene = nlohmann::json::parse(in);
  // This is a reference into the parsed scene, so the edits below end up in the dumped text.
  nlohmann::json& render = scene["render"];
  render["width"] = width;
  render["height"] = height;
  render["samples"] = samples;
  render.erase("output");
  // Mesh paths are made to start at the scenes folder, because the text will be rendered from a
  // file elsewhere and a relative path would no longer lead to the mesh.
  for (nlohmann::json& p : scene["plugins"])
    if (p.contains("obj")) p["obj"] = folder + p["obj"].get<std::string>();
  return scene.dump();
}

bool renderTextOnOneAndEight(const MtlTempFolder& dir, const std::string& text, Image images[2], std::string& errors) {
  const int threads[2] = {1, 8};
  for (int k = 0; k < 2; k++) {
    // renderSceneText overwrites its errors argument, so each run gets its own string and the two
    // are joined afterwards.
    std::string messages;
    const bool ok = renderSceneText(dir, text, images[k], messages, "-threads " + std::to_string(threads[k]));
    errors += messages;
    if (!ok) return false;
  }
  return true;
}

}  // namespace TUtils
