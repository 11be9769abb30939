// The parameter listings paramdump prints for the Zanbar maps and the Bézier
// curve, against their tables: the maps start with the common texture
// block and the mapped block without tile, use_3d_mapping and wrap.
#include "platform/testing/RenderTestSupport.h"
#include "textures/framework/tests/CommonTextureListing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

using textest::mapped;

// Joins three parts in turn: a literal list, sixteen tex_ inputs generated from a small table, and
// the curve parameters; mapped() gets the list only once it is complete. The strings are expected
// output down to spelling and number format (3, not 3.0), so a text here can change only together
// with the parameter description that it mirrors.
std::vector<std::string> woodLines() {
  // A line reads as name, type, default after the equals sign, then the description after a comma.
  // The texture lists carry "unlimited list" where a number would have its default, as noise_map1
  // does.
  std::vector<std::string> own = {
      "noise_color1: color = Color(0, 0, 0), noise color 1", "noise_color2: color = Color(0, 0, 0), noise color 2",
      "noise_color3: color = Color(0, 0, 0), noise color 3", "noise_map1: acolor texture, unlimited list, noise map 1",
      "noise_map2: acolor texture, unlimited list, noise map 2",
      "noise_map3: acolor texture, unlimited list, noise map 3", "wood_size: float = 3, wood size",
      "low_tresh: float = 0.3, low treshold", "high_tresh: float = 1, high treshold",
      "wood_type: integer = 0, 0:Radial wood, 1:Perlin wood, 2:Simplex wood, 3:Linear wood",
      "trunk_str: float = 1, trunk strength", "trunk_freq: float = 0.04, trunk frequency",
      "radial_str: float = 0.25, radial strength", "radial_freq: float = 0.1, radial frequency",
      "radial_z: float = 0.01, radial Z frequency", "angle_str: float = 0.1, angle strength",
      "angle_freq: float = 1, angle frequency", "angle_rad: float = 15, angle radius",
      "grain_str: float = 0.2, grain strength", "grain_freq: float = 5, grain frequency",
      "grain_lock: bool = false, grain lock", "width_var: float = 0.5, width variation",
      "gain_var: float = 0.75, gain variation", "rand_seed: float = 12.345, random seed",
      "wood_skew: float = 0.75, wood skew", "samples: integer = 4, samples",
      "dist_map: acolor texture, unlimited list, distortion map",
      "dist_map2: acolor texture, unlimited list, distortion map 2", "dist_str: float = 0.1, distortion strength",
      "use_dist: bool = false, use distortion"};
  // Pairs of name suffix and description ending. They can't be derived from the list above,
  // because both differ from the numeric parameters: tex_low belongs beside low_tresh, tex_z_str
  // beside radial_z, and the wording of the thresholds is not the same either.
  const char* texs[][2] = {{"size", "the size"},
                           {"low", "low treshhold"},
                           {"high", "high greshhold"},
                           {"skew", "skew"},
                           {"width_var", "width variation"},
                           {"gain_var", "gain variation"},
                           {"trunk_str", "trunk strength"},
                           {"trunk_freq", "trunk frequency"},
                           {"radial_str", "radial strength"},
                           {"radial_freq", "radial frequency"},
                           {"z_str", "radial z strength"},
                           {"ang_str", "angular strength"},
                           {"ang_freq", "angular frequency"},
                           {"ang_rad", "angular radius"},
                           {"grain_str", "grain strength"},
                           {"grain_freq", "grain frequency"}};
  // The first operand has to be a std::string, since adding two C strings would not compile. The
  // pair {"size", "the size"} becomes "tex_size: acolor texture, texture for the size".
  for (const auto& t : texs) own.push_back(std::string("tex_") + t[0] + ": acolor texture, texture for " + t[1]);
  own.push_back("use_curve_input: bool = false");
  // An output has no default, so its description follows the type directly. The curve_input text
  // below says "output value" where the gradient's says "gradient value", so the two maps can't
  // share that line.
  own.push_back("curve_output: output float texture, Calculated blend amount to be tranformed by the bezier curve!");
  own.push_back("curve_input: float texture = 0.5, If curve is used the output value will be taken from this texture");
  // The call comes last because mapped() takes the whole list of own parameters; a line pushed
  // after it would be missing from the result.
  return mapped(own);
}

TEST(ZanbarListings, ParamdumpPrintsEachClassAsItsTable) {
  // One plugin type with the whole listing expected for it, including whatever mapped()
  // contributes.
  struct Case {
    const char* type;
    std::vector<std::string> lines;
  };
  // The curve's list is given bare, as its input is a float and it has no mapping parameters,
  // while both maps go through mapped(). A new parameter of a plugin needs its line in the
  // matching table here.
  const Case cases[] = {
      {"TexBezierCurve",
       {"input_float: float texture, The input texture",
        "points: float, unlimited list, The control points; 6 floats for each point: 2D coords of the point itself, "
        "and 2D coords of the left and right tangent.",
        "types: integer, unlimited list, The type of the control points: 0 - free, 1 - bezier, 2- bezier smooth",
        "num_bezier_points: integer = 256, The number of precisely calculated points from bezier curves: default 256",
        "use_end_tangents: bool = true, true to extrapolate beyound the control points"}},
      {"TexZanbarGrad",
       mapped({"positions: float = 0.5, positions of the given colors",
               "colors: acolor texture, unlimited list, the given colors",
               "texture_map: acolor texture, the texture used for mapped gradient ramp",
               "gradient_type: integer = 0, 0:1D linear, 1:2D radial, 2:2D rectangle, 3:2D diagonal, 4:2D Pong, 5:2D "
               "Spiral, 6:2D Sweep, 7:2D tartan, 8:3D Spherical, 9:3D Box",
               "interpolation: integer = 0, 0:linear, 1:smooth, 2:solid nearest, 3:solid left, 4:solid right",
               "noise_amount: float = 0, Distortion noise amount",
               "noise_type: integer = 0, 0:regular, 1:fractal, 2:turbulence", "noise_size: float = 1, default = 1.0",
               "noise_phase: float = 0, default = 0.0", "noise_levels: float = 4, default = 4.0",
               "noise_treshold_low: float = 0, default = 0.0f", "noise_treshold_high: float = 1, default = 1.0f",
               "noise_smooth: float = 0, default = 0.0f",
               "type: integer = 0, 0:UVW, 1:Normal, 2:Distance, 3:Light, 4:Map, 5:Random, 6:Particle age, 7:Particle "
               "speed, 8:Particle size",
               "normal_type: integer = 0, 0:View, 1:Local X, 2:Local Y, 3:Local Z, 4:World X, 5:World Y, 6:World Z, "
               "7:Camera X, 8:Camera Y, 9:Camera Z, 10:To Object, 11:Object Z",
               "normal_function: integer = 0, 0:Perpendicular, 1:Towards, 2:Fresnel", "use_curve_input: bool = false",
               "curve_output: output float texture, Calculated blend amount to be tranformed by the bezier curve!",
               "curve_input: float texture = 0.5, If curve is used the gradient value will be taken from this "
               "texture"})},
      {"TexZanbarWood", woodLines()},
  };
  // A fatal assertion inside a helper returns only from that helper, so a mismatch in one type
  // still lets the loop reach the others.
  for (const Case& c : cases) {
    // The types share one call below, so without the trace a failure would not show which of them
    // it belongs to.
    SCOPED_TRACE(c.type);
    textest::expectParamdumpListing(c.type, c.lines);
  }
}

}  // namespace
