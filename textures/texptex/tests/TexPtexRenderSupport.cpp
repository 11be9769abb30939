/*
 * Turns a small camera description into both a scene for tesk-render and the ground point under
 * each pixel, so that a test can compare a rendered pixel with the Ptex reader's value at the same
 * place. renderView writes the scene, runs the renderer and loads the image; groundPoint gives the
 * position that the caller converts to a face and (u, v) for ReaderEval. The comparison holds
 * because both sides use the same TopView and the scene turns jitter off.
 */
#include "textures/texptex/tests/TexPtexRenderSupport.h"

#include "platform/ptex/Ptexture.h"

#include <cmath>
#include <numbers>

namespace texptextest {

// The pinhole of the stand-in core: a pixel spans 2 tan(fov / 2) / width at unit distance, y grows downward.
double TopView::pixelStep() const { return distance * 2 * std::tan(double(fov) * std::numbers::pi / 360.0) / width; }

// With the default view a step is about 0.0542, so pixel 0 lies at 1.5 - 23.5 * 0.0542, about
// 0.227. The sign flips for y because rows count downward.
void TopView::groundPoint(int x, int y, double& px, double& py) const {
  const double s = pixelStep();
  px = cx + (x + 0.5 - width / 2.0) * s;
  py = cy - (y + 0.5 - height / 2.0) * s;
}

std::string TopView::cameraJson() const {
  auto n = [](float v) { return std::to_string(v); };
  return "{\"position\": [" + n(cx) + ", " + n(cy) + ", " + n(distance) + "], \"target\": [" + n(cx) + ", " + n(cy) +
         ", 0], \"up\": [0, 1, 0], \"fov\": " + n(fov) + "}";
}

std::string writeGridObj(const TempFolder& dir) {
  std::string obj = "# 3 x 3 unit quads\n";
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++) obj += "v " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
  // OBJ indices start at 1: corner (0, 0) is 1 and (3, 3) is 16, so the first face reads 1 2 6 5.
  auto v = [](int i, int j) { return std::to_string(j * 4 + i + 1); };
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) obj += "f " + v(c, r) + " " + v(c + 1, r) + " " + v(c + 1, r + 1) + " " + v(c, r + 1) + "\n";
  return dir.write("grid.obj", obj);
}

bool renderView(const TempFolder& dir, const std::string& name, const TopView& view, const std::string& pluginsJson,
                int threads, Image& image, std::string& errors) {
  const std::string out = dir.file(name + ".exr");
  const std::string scene = dir.write(
      name + ".json", "{\"render\": {\"width\": " + std::to_string(view.width) + ", \"height\": " +
                          std::to_string(view.height) + ", \"samples\": 1, \"jitter\": false, \"output\": \"" + out +
                          "\", \"camera\": " + view.cameraJson() + "}, \"plugins\": [" + pluginsJson +
                          ", {\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [0, 0, 0]}}]}");
  const RunResult r = runRender(std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR +
                                "\" -q -threads " + std::to_string(threads) + " " + scene);
  // Copied before the exit code is tested, so a failed run still leaves its messages for the
  // assertion.
  errors = r.errors;
  if (r.exitCode != 0) return false;
  image = readImage(out);
  return image.width == view.width && image.height == view.height;
}

// A file that does not open leaves filter null; callers test ok() before eval, which uses filter
// unchecked.
ReaderEval::ReaderEval(const std::string& file, int filterType) {
  cache = PtexCache::create(0, 1 << 28);
  Ptex::String error;
  texture = cache->get(file.c_str(), error);
  if (texture) filter = PtexFilter::getFilter(texture, PtexFilter::Options(PtexFilter::FilterType(filterType)));
}

ReaderEval::~ReaderEval() {
  // Released in the reverse order of creation, as the filter uses the texture and the texture
  // belongs to the cache.
  if (filter) filter->release();
  if (texture) texture->release();
  cache->release();
}

void ReaderEval::eval(int face, float u, float v, float* out, int channels, float dudx, float dvdx, float dudy,
                      float dvdy) const {
  // The last two arguments are filter width 1 and blur 0, the same as TexPtex's defaults.
  filter->eval(out, 0, channels, face, u, v, dudx, dvdx, dudy, dvdy, 1, 0);
}

int ReaderEval::numChannels() const { return texture ? texture->numChannels() : 0; }

}  // namespace texptextest
