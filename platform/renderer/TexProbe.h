// The core of texprobe: a loaded scene's plug-ins taken through renderBegin
// and frameBegin on a renderer of the given threads, then one texture (or one
// output of it) evaluated at probe points. A probe is a hit at the point on an
// object (the identity transform and the unit box unless the options give
// others), seen along a ray direction with a normal, with the options'
// position and direction differentials; or, with `miss`, a ray along that direction that
// hit nothing. Every probe is a new shading point of thread 0. describe()
// asks the texture for its real-time description instead (a material, which
// has no values at points, only describes itself).
// end() runs frameEnd and renderEnd. One thread at a time.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskContext.h"

#include <memory>
#include <string>

namespace TUtils {

class Scene;
class ShaderSource;
class OCLData;

struct TexProbeOptions {
  int threads = 1;
  int depth = 0;       // the context's ray depth
  unsigned flags = 0;  // the context's ray flags
  double time = 0;     // the frame time and the ray's time
  int materialId = 0;  // the probed surface's material id
  bool bump = false;   // print the bump instead of the value
  Vector dPdx, dPdy;   // the hit's position differentials (zero: the ray has none)
  Vector dDdx, dDdy;   // the ray direction's differentials across the pixel (zero: none)
  bool box = false;    // the surface's box is boxMin..boxMax (else the unit box)
  Vector boxMin, boxMax;
  bool object = false;      // the object-to-world transform is objectToWorld (else the identity)
  Transform objectToWorld;  // points are given in world space
  bool miss = false;        // the ray hit nothing
  // The frame's camera: its position and its right, up and view axes (the
  // default: at the origin, looking down -z with y up).
  Vector cameraPosition;
  Vector cameraAxes[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1)};
};

class TexProbe {
public:
  TexProbe();
  ~TexProbe();
  TexProbe(const TexProbe&) = delete;
  TexProbe& operator=(const TexProbe&) = delete;

  // Begins the render of `scene` and selects `target` ("name" or
  // "name::output"); false with a message naming it when it is no texture.
  bool begin(Scene& scene, const std::string& target, const TexProbeOptions& options, std::string& error);
  // The answer at a line "x y z [nx ny nz [dx dy dz]]" ("r g b a", a float,
  // a vector, an integer or a transform's twelve numbers: its columns, then its offset; %.9g); false with a message for a line that is not one.
  bool probe(const std::string& line, std::string& answer, std::string& error);
  // The selected texture's real-time description for `target` and
  // `output` into `source` and `data` (the core's dispatch to the writer of
  // the plug-in that owns the part); false with a message when the plug-in
  // has no real-time part or does not serve them.
  bool describe(const std::string& target, const std::string& output, const std::string& variable,
                ShaderSource& source, OCLData& data, std::string& error);
  // Ends the render (also done by the destructor).
  void end();

private:
  bool answerAt(TeskContext& rc, std::string& answer);
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace TUtils
