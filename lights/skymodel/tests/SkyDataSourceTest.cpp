// The sky's real-time source: the baked environment array against the
// model's own evaluation along each texel's direction, the fixed texts, and
// the OpenCL colour code compiled and run on pocl's CPU device against
// evalDir on 1000 directions, for each sky model and both colour units.
#include "lights/skymodel/SkyData.h"

#include "lights/skymodel/SunSpectrum.h"
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/testing/OpenCLProgram.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace TUtils {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Both directions are normalised here, so a case can give them at any length. Fields other than
// the two directions and the model keep the defaults of SunSkyParams unless the caller sets them
// afterwards.
SunSkyParams paramsFor(const Vector& sun, const Vector& up, int model) {
  SunSkyParams p;
  p.sunDir = normalize(sun);
  p.upDir = normalize(up);
  p.skyModel = model;
  return p;
}

// One tolerance serves all three channels, scaled by the brightest of them, so a dim channel
// beside a bright one is not held to its own relative error. With want (0.2, 0.5, 1.0) and rel
// 1e-4 each channel may be off by 1e-4, which is 0.05 percent of the red. The floor of 1e-6 keeps
// the tolerance above zero when the wanted colour is black.
void expectClose(const Color& got, const Color& want, double rel, const char* what) {
  SCOPED_TRACE(what);
  const double tol = rel * std::max({double(want.r), double(want.g), double(want.b), 1e-6});
  EXPECT_NEAR(got.r, want.r, tol);
  EXPECT_NEAR(got.g, want.g, tol);
  EXPECT_NEAR(got.b, want.b, tol);
}

// Bakes the sky through getSource, then rebuilds the direction of every texel and asks evalDir for
// the same colour. The y-up case matters because the map's poles lie on the z axis whatever up is,
// so the horizon does not follow a row there.
TEST(SkyDataSource, BakesTheEnvironmentWithoutTheDisc) {
  struct Case {
    const char* label;
    SunSkyParams params;
  };
  const Case cases[] = {
      {"clear sky, z up", paramsFor(Vector(0.3f, 0.1f, 0.8f), Vector(0, 0, 1), 0)},
      {"CIE clear, y up", paramsFor(Vector(0.2f, 0.9f, 0.3f), Vector(0, 1, 0), 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    _SkyData sky;
    sky.init(c.params, 1);
    ShaderSource s;
    OCLData data;
    data.addFloat(0);  // the array need not start the store
    ASSERT_EQ(sky.getSource("parameters", "", "MaterialDescriptor", s, &data), 1);
    EXPECT_EQ(s.getText(), "width 100\nheight 100\narray_id sky\nenv_mapping 5\n");
    const int offset = data.getFloatArrayOffset("sky");
    // The float added first occupies index 0, so the array has to start at 1; a descriptor that
    // assumed offset 0 would read every texel one float early.
    ASSERT_EQ(offset, 1);
    ASSERT_EQ(data.getFloats().size(), 1u + 40000u);
    const float* texels = data.getFloats().data() + offset;
    const Vector& up = c.params.upDir;
    float brightest = 0;
    for (int j = 0; j < 100; j++) {
      for (int i = 0; i < 100; i++) {
        // The texel's direction, from its row (zenith angle) and column (azimuth).
        const double phi = (i / 100.0 * 2 - 1) * std::numbers::pi, theta = j / 100.0 * std::numbers::pi;
        // Column 0 looks towards +y, column 50 towards -y and column 75 towards +x. Row 50 lies in
        // the plane z = 0. Row 99 stops at 0.99 pi, so no texel looks exactly along -z.
        Vector d(float(std::sin(phi) * std::sin(theta)), float(-std::cos(phi) * std::sin(theta)), float(std::cos(theta)));
        const float t = dotf(up, d);
        // evalDir does not lift directions below the horizon, so the test must do it before
        // comparing. Adding up * (0.001 - t) brings the component along up to exactly 0.001 and
        // leaves the azimuth alone. For t = -0.5 it adds 0.501 up; for a direction straight down
        // it leaves 0.001 up, which normalises to the zenith.
        if (t < 0.001f) d = normalize(d + up * (0.001f - t));
        const float* texel = texels + (j * 100 + i) * 4;
        // The last argument leaves the sun's disc out, so the comparison is with the bare sky,
        // which is what the array has to hold.
        const Color want = sky.evalDir(d, 0, 1);
        char what[32];
        std::snprintf(what, sizeof what, "row %d column %d", j, i);
        expectClose(Color(texel[0], texel[1], texel[2]), want, 1e-4, what);
        // Each texel takes four floats, hence 100 x 100 x 4 = 40000 in the size check; the fourth
        // carries no colour and stays zero.
        EXPECT_EQ(texel[3], 0.0f);
        brightest = std::max({brightest, texel[0], texel[1], texel[2]});
      }
    }
    EXPECT_LT(brightest, 1e-3f * sky.sunColor.g);  // the disc never shows
    // Row 0 looks along +z in every column.
    if (up.z == 1)
      for (int i = 0; i < 100; i += 33)
        expectClose(Color(texels[i * 4], texels[i * 4 + 1], texels[i * 4 + 2]), sky.evalDir(Vector(0, 0, 1), 0, 1),
                    1e-5, "row 0");
  }
}

TEST(SkyDataSource, TheFixedPartsAndTheUnknownOnes) {
  _SkyData sky;
  sky.init(paramsFor(Vector(0.3f, 0.1f, 0.8f), Vector(0, 0, 1), 0), 1);
  // One data block serves every call in this test, so that the last check can show that none of
  // them baked the sky array into it.
  OCLData data;
  ShaderSource includes;
  EXPECT_EQ(sky.getSource("additionalIncludes", "", "OCL", includes, &data), 1);
  EXPECT_EQ(includes.getText(), "#include \"spectrum.cl\"\n");
  ShaderSource functions;
  EXPECT_EQ(sky.getSource("otherFunctions", "", "OpenCL", functions, &data), 1);  // any target but the descriptor
  const std::string& f = functions.getText();
  // The pieces are searched for as exact substrings. Text around them may change, but the
  // signatures, tabs and printed coefficients in them may not.
  for (const char* piece : {"float PerezFunction(float coeffs[5]", "float SampleCIESky(int skymodel",
                            "float4 chromaToColor(float x, float y)", "float atmosFunc(float B, float x)",
                            "\tfloat B_1=0.000833*costheta;\n\tfloat B_2=0.000114*costheta;\n",
                            "\tfloat constTerm_1=exp(-0.000833*h0)*atmosFunc(B_1, s);\n"})
    EXPECT_NE(f.find(piece), std::string::npos) << piece;

  struct Refused {
    const char* label;
    const char* part;
    const char* target;
    OCLData* data;
  };
  const Refused refused[] = {
      {"descriptor part other than parameters", "color", "MaterialDescriptor", &data},
      {"descriptor without a data block", "parameters", "MaterialDescriptor", nullptr},
      {"unknown OpenCL part", "bumpVector", "OCL", &data},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.label);
    ShaderSource s;
    // A refusal may print to stdout. Capturing around each single call keeps the messages of the
    // rows apart, and the capture has to be closed before the next row opens one.
    testing::internal::CaptureStdout();
    EXPECT_EQ(sky.getSource(r.part, "v", r.target, s, r.data), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.getText(), "");
    // Only the OpenCL refusal has its message checked, and the expected text names the part of the
    // one such row. Another OCL row would need its own expected message.
    if (std::string(r.target) == "OCL") {
      EXPECT_EQ(out, "<_SkyData::getSource>: unknown source part: bumpVector\n");
    }
  }
  // An offset of -1 means that no array of that name was registered: neither the text parts nor
  // the refused requests may leave a bake behind.
  EXPECT_EQ(data.getFloatArrayOffset("sky"), -1);
}

// The engine functions the sky's code relies on, as small stand-ins:
// the power heuristic, the RGB matrix of the model, the channel mean and the
// flat spectrum's XYZ per 5 nm step.
std::string spectrumStubs() {
  // Computed by the library instead of typed in, so that the kernel's getE_XYZ cannot drift from
  // the C++ sum over the matching tables.
  const Vector flat = flatSpectrumXYZ();
  char e[160];
  // Nine significant digits are enough for a float to survive the trip through text unchanged.
  std::snprintf(e, sizeof e, "float4 getE_XYZ(void) { return (float4)(%.9gf, %.9gf, %.9gf, 0.0f); }\n", flat.x, flat.y,
                flat.z);
  // getLightWeight squares its arguments in float, so the 1e18 used for a mirror ray becomes 1e36
  // and still fits; 1e20 would overflow and turn the quotient into NaN. Each row of the XYZtoRGB
  // matrix sums to 1, so equal X, Y and Z come out as an equal grey.
  return std::string(
             "#define CIE_1964_wavelength_step 5.0f\n"
             "typedef struct { float4 rayDir; float4 rayMiscParams3; } RayState;\n"
             "float pi(void) { return M_PI_F; }\n"
             "float float_sqr(float x) { return x * x; }\n"
             "float getLightWeight(float pL, float pR) { if (pR < 1e-12f) return 0.0f; "
             "return pR * pR / (pL * pL + pR * pR); }\n"
             "float intensityFloat4(float4 c) { return (c.x + c.y + c.z) * (1.0f / 3.0f); }\n"
             "float4 XYZtoRGB(float4 c) {\n"
             "  return (float4)(2.3706727f * c.x - 0.9000386f * c.y - 0.47063425f * c.z,\n"
             "                  -0.5138832f * c.x + 1.4253021f * c.y + 0.08858115f * c.z,\n"
             "                  0.0052981423f * c.x - 0.014694885f * c.y + 1.0093969f * c.z, 0.0f);\n"
             "}\n") +
         e;
}

// A kernel around the sky's colour code: one direction (xyz) and
// reflection probability (w) per work item.
std::string skyProgram(const _SkyData& sky) {
  // The order of the pieces follows OpenCL C, where a function must be declared before it is
  // called: the include brings the helpers, the sky's functions use them, and the kernel comes
  // last. These parts are requested with a null data block, so they must work without one.
  ShaderSource includes, functions, color;
  sky.getSource("additionalIncludes", "", "OCL", includes, nullptr);
  sky.getSource("otherFunctions", "", "OCL", functions, nullptr);
  color.indent();
  // The name passed here must match the float4 declared in the kernel body below, since the
  // generated statements assign to it and the kernel then copies it to out.
  sky.getSource("color", "result", "OCL", color, nullptr);
  return includes.getText() + functions.getText() +
         "__kernel void sky(__global float4* rays, __global float4* out) {\n"
         "\tsize_t i = get_global_id(0);\n"
         "\tRayState state;\n"
         "\tstate.rayDir = (float4)(rays[i].xyz, 0.0f);\n"
         "\tstate.rayMiscParams3 = (float4)(0.0f, rays[i].w, 0.0f, 0.0f);\n"
         "\tRayState* rayState = &state;\n"
         "\tfloat4 result;\n" +
         color.getText() + "\tout[i] = result;\n}\n";
}

TEST(SkyDataSource, OpenCLColourMatchesTheModel) {
  // The same device and program object serve all cases; without a device the test stops here,
  // because nothing after it could be checked.
  OpenCLProgram cl;
  ASSERT_TRUE(cl.deviceOk()) << cl.error;
  TempFolder engine;
  // The generated code includes spectrum.cl by name and the -I option of each build points at this
  // folder, so the file must be written before the first build. One copy is enough because the
  // stubs do not depend on the sky.
  engine.write("spectrum.cl", spectrumStubs());
  const Vector sunDir = normalize(Vector(0.4f, -0.2f, 0.7f));
  struct Case {
    const char* label;
    SunSkyParams params;
  };
  SunSkyParams relative = paramsFor(sunDir, Vector(0, 0, 1), 0);
  relative.equalEnergyUnits = 1;
  SunSkyParams scaled = paramsFor(sunDir, Vector(0, 0, 1), 0);
  scaled.intensityMultiplier = 2;
  scaled.photometricScale = 0.5f;
  scaled.turbidity = 6;
  SunSkyParams hidden = paramsFor(sunDir, Vector(0, 0, 1), 1);
  hidden.invisible = 1;
  const Case cases[] = {
      {"model 0", paramsFor(sunDir, Vector(0, 0, 1), 0)},
      {"model 0, turbidity 6, multiplier and photometric scale", scaled},
      {"model 0 in relative units", relative},
      {"model 1, y up (the sun below the horizon)", paramsFor(sunDir, Vector(0, 1, 0), 1)},
      {"model 1, disc hidden", hidden},
      {"model 2", paramsFor(sunDir, Vector(0, 0, 1), 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    _SkyData sky;
    sky.init(c.params, 1);
    // The kernel receives only the rays and the output buffer. Whatever distinguishes one sky from
    // another is therefore part of the program text, and each case needs its own build.
    ASSERT_TRUE(cl.build(skyProgram(sky), "-I " + engine.path.string())) << cl.error;
    // 1000 directions over the whole sphere (the code, as evalDir, does not
    // lift directions below the horizon), away from the disc's rim, and the
    // disc's centre seen by a mirror ray.
    std::mt19937 rng(26);
    // Three independent normal components, once normalised, are spread evenly over the sphere,
    // which three uniform ones would not be. The seed is fixed, so runs with the same standard
    // library use the same directions.
    std::normal_distribution<float> g;
    std::vector<float> rays;
    std::vector<Vector> dirs;
    std::vector<float> probs;
    while (dirs.size() < 999) {
      const Vector d = normalize(Vector(g(rng), g(rng), g(rng)));
      // Near the rim, rounding could put a direction inside the disc on one side of the comparison
      // and outside on the other. The band is wider than the disc itself: the disc's cosines span
      // about 1.1e-5 below 1 and the band reaches 1e-4 to either side of the rim. Random
      // directions thus miss the disc altogether, and the ray added after the loop is the one that
      // tests it.
      if (std::fabs(dotf(d, c.params.sunDir) - sky.cosSunRadius) < 1e-4f) continue;
      dirs.push_back(d);
      // The size is read after the push, so the first direction gets probability 0, the second 1,
      // and so on in turn.
      probs.push_back(dirs.size() % 2 ? 0.0f : 1.0f);
    }
    dirs.push_back(c.params.sunDir);
    probs.push_back(1e18f);
    for (size_t k = 0; k < dirs.size(); k++) rays.insert(rays.end(), {dirs[k].x, dirs[k].y, dirs[k].z, probs[k]});
    // Four floats per ray, as the kernel writes a float4. The -1 fill makes a work item that wrote
    // nothing stand out, since it is no sky colour.
    std::vector<float> out(rays.size(), -1.0f);
    ASSERT_TRUE(cl.run("sky", {&rays, &out}, dirs.size())) << cl.error;
    int bad = 0;
    // Stops after five mismatches, so that a sky that is wrong everywhere does not flood the log.
    for (size_t k = 0; k < dirs.size() && bad < 5; k++) {
      // evalDir gets the same probability as the kernel and a last argument of 0, which lets the
      // disc take part on both sides.
      const Color want = sky.evalDir(dirs[k], probs[k], 0);
      const Color got(out[k * 4], out[k * 4 + 1], out[k * 4 + 2]);
      // The tolerance is relative to the brightest channel, plus 1e-6 so that black or nearly
      // black colours do not demand exact equality.
      const double tol = 1e-3 * std::max({double(want.r), double(want.g), double(want.b)}) + 1e-6;
      if (std::fabs(got.r - want.r) > tol || std::fabs(got.g - want.g) > tol || std::fabs(got.b - want.b) > tol) {
        ADD_FAILURE() << "direction " << k << " (" << dirs[k].x << ", " << dirs[k].y << ", " << dirs[k].z << ") prob "
                      << probs[k] << ": " << got.r << " " << got.g << " " << got.b << " want " << want.r << " "
                      << want.g << " " << want.b;
        bad++;
      }
    }
    // The disc's centre, seen by the mirror ray: in the answer unless hidden.
    const Color centre(out[999 * 4], out[999 * 4 + 1], out[999 * 4 + 2]);
    // Agreement with evalDir alone would not show that the disc was seen, so its centre is checked
    // against the disc's own colour. With y up the sun is below the horizon and sunColor is zero,
    // so neither branch applies there.
    if (c.params.invisible) {
      EXPECT_LT(centre.g, 1e-3f * sky.sunColor.g);
    } else if (sky.sunColor.g > 0) {
      EXPECT_GT(centre.g, 0.5f * sky.sunColor.g);
    }
  }
}

}  // namespace
}  // namespace TUtils
