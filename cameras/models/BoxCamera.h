// The box camera: the six faces of a cube around P in one image, 3 columns
// by 4 rows laid out as a vertical cross: the top face above the front face;
// the left, front and right faces in the second row; the bottom face in the
// third and the back face in the fourth. The margin m (pixels) widens the
// side faces up and down and the middle column's faces sideways, so that a
// pixel filter near a seam still finds rays of its face. Positions in the
// cross's empty corners have no ray. The lens sample is ignored.
#pragma once
#include "cameras/models/Camera.h"

namespace TUtils {

class BoxCamera : public Camera {
public:
  bool getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) override;

  float halfSizes[3] = {0.5f, 0.5f, 0.5f};
  float faceSizes[3] = {1, 1, 1};
  float columnScale = 0, rowScale = 0;  // 3/W and 4/H: cells per pixel
  // Right edge of the left column, left edge of the right column, top and
  // bottom of the middle row, top of the last row (in cells).
  float cellBounds[5] = {1, 2, 1, 2, 3};
  float margin = 0;  // m, pixels
};

}  // namespace TUtils
