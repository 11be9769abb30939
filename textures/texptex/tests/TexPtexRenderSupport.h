// Scenes of Ptex-textured quads for tesk-render, shown by the test
// material's light BSDF with "color" = a TexPtex (every sample through its
// pixel's centre), and the reader's own value at the face and (u, v) that
// each pixel's centre ray hits, worked out from the camera here.
#pragma once
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/RenderTestSupport.h"

#include <string>

class PtexCache;
class PtexFilter;
class PtexTexture;

namespace texptextest {

using namespace TUtils;

// The camera: straight down the -z axis from (cx, cy, height) onto z = 0,
// width x height pixels with a horizontal field of view of fov degrees.
struct TopView {
  float cx = 1.5f, cy = 1.5f, distance = 4;
  float fov = 36;
  int width = 48, height = 48;
  // Where the centre ray of pixel (x, y) meets z = 0.
  void groundPoint(int x, int y, double& px, double& py) const;
  // How far the ground point moves for one pixel step (x to the right, y down
  // moves it by -step in y): the hit's position differentials.
  double pixelStep() const;
  std::string cameraJson() const;
};

// The 3 x 3 grid of unit quads (x and y from 0 to 3, face r * 3 + c at
// column c, row r, corners counter-clockwise from its lower left) as an OBJ file.
std::string writeGridObj(const TempFolder& dir);

// Renders `pluginsJson` (the scene's plug-in list without brackets) with the
// view; the image in `image`, tesk-render's messages in `errors`.
bool renderView(const TempFolder& dir, const std::string& name, const TopView& view, const std::string& pluginsJson,
                int threads, Image& image, std::string& errors);

// The reader's own filtered value of `file` at face `face`, (u, v), with the
// footprint (du/dx, dv/dx, du/dy, dv/dy): `channels` values from channel 0.
struct ReaderEval {
  ReaderEval(const std::string& file, int filterType);
  ~ReaderEval();
  bool ok() const { return filter != nullptr; }
  void eval(int face, float u, float v, float* out, int channels, float dudx = 0, float dvdx = 0, float dudy = 0,
            float dvdy = 0) const;
  int numChannels() const;

private:
  PtexCache* cache = nullptr;
  PtexTexture* texture = nullptr;
  PtexFilter* filter = nullptr;
};

}  // namespace texptextest
