// Renders small scenes with the built tesk-render (the build's plug-in folder
// and its test plug-in folder) and reads the images back, for the test
// material's tests: a faceted sphere or a large quad with a TestBSDFMtl
// material inside a uniform environment.
#pragma once
#include "platform/imagefile/ImageFile.h"

#include <filesystem>
#include <functional>
#include <string>

namespace TUtils {

struct MtlTempFolder {
  std::filesystem::path path;
  MtlTempFolder();
  ~MtlTempFolder();
  std::string write(const std::string& name, const std::string& text) const;
  std::string file(const std::string& name) const { return (path / name).string(); }
};

struct ProgramRun {
  int exitCode = -1;  // 128 + n when signal n ended the program
  std::string out;    // standard output
  std::string errors; // standard error
};

// Runs a program of the build's bin folder with the arguments (shell syntax).
ProgramRun runProgram(const std::string& program, const std::string& arguments);

// Both plug-in folders, as tesk-render's -plugindir takes them (quoted).
std::string pluginDirs();

// The mesh parameters ("vertices", "faces") of a unit sphere with flat faces
// (no normals): a convex object, so no face ever sees another.
std::string facetedSphereParams(int rings, int segments);

// A scene of one object with the material parameters `mtlParams` (a JSON
// object) inside a uniform environment `env`, seen by a width x height camera
// at `position` looking at the origin with field of view `fov` (degrees).
// `meshParams` is the object's GeomStaticMesh "params" object.
struct FurnaceScene {
  std::string materialType = "TestBSDFMtl";  // the material plug-in's type
  std::string mtlParams = "{}";
  std::string meshParams;
  std::string meshObj;  // a Wavefront OBJ file for the object instead of meshParams, when not empty
  float env = 1;
  int width = 24, height = 24, samples = 16;
  float position[3] = {0, 0, 4};
  float fov = 32;
  bool lightMIS = true;  // the scene's "light_mis"
  std::string extraPlugins;  // further plug-in objects (JSON objects, comma-separated), or empty
};
// A faceted sphere (`rings` x `segments`) of the material `materialType`
// with `mtlParams`, seen close up (from z = 3.2 with field of view 40, so
// that it fills most of the frame) at `samples` per pixel.
FurnaceScene closeSphereFurnace(const std::string& materialType, const std::string& mtlParams, int samples,
                                int rings = 16, int segments = 32);
// The quick form: a coarser sphere (12 x 24) in 16 x 16 pixels.
FurnaceScene smallSphereFurnace(const std::string& materialType, const std::string& mtlParams, int samples);

std::string writeFurnaceScene(const MtlTempFolder& dir, const std::string& name, const FurnaceScene& scene);

// A large flat quad (8 x 8 in the plane z = 0, normal +z) of the material
// seen at a narrow field of view (6 degrees) from 3.2 away, at `viewDegrees`
// from the normal: every pixel sees the surface at nearly that one angle,
// so the image reads the lobe's albedo for it (lobeAlbedo).
FurnaceScene quadFurnace(const std::string& materialType, const std::string& mtlParams, double viewDegrees,
                         int samples);

// The directions a lobe is evaluated at: the view (away from the surface),
// the light, their unit half vector, and view . half; normal (0, 0, 1).
struct LobeGeometry {
  double view[3], light[3], half[3];
  double viewHalf;
};
// A lobe's value in the renderer's units (2 pi times the BRDF times the
// light's cosine: the uniform hemisphere has the value 1).
using LobeFunction = std::function<double(const LobeGeometry&)>;
// The albedo of `lobe` for a view at `viewAngle` (radians) from the normal:
// its value over the upper hemisphere over 2 pi, integrated in
// (cos, azimuth) by `pieces` Gauss pieces each way (fine enough for lobes
// of glossiness 0.6 and below, and Beckmann lobes of c 0.01 and above).
double lobeAlbedo(const LobeFunction& lobe, double viewAngle, int pieces = 96);

// Renders the scene text with tesk-render into `image` (extra command-line
// `arguments` before the scene); false with the program's messages in `errors`.
bool renderSceneText(const MtlTempFolder& dir, const std::string& text, Image& image, std::string& errors,
                     const std::string& arguments = "");

// Renders the scene into `image` (and its depth pass into `depth`); false
// with the program's messages in `errors`.
bool renderFurnace(const MtlTempFolder& dir, const std::string& name, const FurnaceScene& scene, Image& image,
                   Image& depth, std::string& errors);

// The mean colour over the object's inner pixels: those whose neighbours'
// centres see the object too (the depth pass's alpha), so that no pixel mixes
// the object with the environment.
struct Mean {
  double rgb[3] = {0, 0, 0};
  int pixels = 0;
};
Mean objectMean(const Image& image, const Image& depth);

// The scene file `name` of scenes/ as text at width x height and `samples`,
// without its output and with its mesh files named by absolute paths.
std::string smallDemoSceneText(const std::string& name, int width, int height, int samples);

// The scene text rendered on one thread into images[0] and on eight into
// images[1], the two renders' messages in `errors`; false when one fails.
bool renderTextOnOneAndEight(const MtlTempFolder& dir, const std::string& text, Image images[2], std::string& errors);

// One furnace render in a folder of its own: the image, its depth pass, the
// program's messages and the object's mean, which it prints under `label`;
// `ok` false when the render failed.
struct FurnaceRender {
  bool ok = false;
  Image image, depth;
  std::string errors;
  Mean mean;
};
FurnaceRender renderFurnaceMean(const FurnaceScene& scene, const std::string& label);

// How often `what` stands in `text` (a render's messages).
inline int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

}  // namespace TUtils
