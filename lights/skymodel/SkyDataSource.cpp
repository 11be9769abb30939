// The sky's real-time description: a baked environment array for the
// material descriptor, or OpenCL statements that evaluate the same model
// along the ray. Numbers are printed with %f from the model's current values.
#include "lights/skymodel/SkyData.h"

#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

namespace TUtils {

namespace {

bool same(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

// Baked directions this close to the horizon (or below) are lifted to it.
constexpr float bakeHorizon = 0.001f;
// The disc's density stands for a delta direction: no disc in the bake.
constexpr float bakeProbReflection = 1e18f;

// Kernel twin of perez in SkyData.cpp: a change to one must be repeated in the other, or the two
// renderers disagree. This one receives the angle and takes its cosine itself; writeColor derives
// theta from a cosine clamped to 0.001, so the division stays finite.
const char* perezFunctionSource =
    "float PerezFunction(float coeffs[5], float theta, float gamma, float thetaS, float lvz) {\n"
    "\tfloat A = coeffs[0], B = coeffs[1], C = coeffs[2], D = coeffs[3], E = coeffs[4];\n"
    "\tfloat cos_gamma=cos(gamma);\n"
    "\tfloat cos_thetaS=cos(thetaS);\n"
    "\tfloat num = (1.0f + A * exp(B / cos(theta))) * (1.0f + C * exp(D * gamma) + E * float_sqr(cos_gamma));\n"
    "\tfloat den = (1.0f + A * exp(B)) * (1.0f + C * exp(D * thetaS) + E * float_sqr(cos_thetaS));\n"
    "\treturn (lvz * num / den);\n"
    "}\n";

// Unscaled luminance of the two CIE models; the emitted statements multiply it by CIEmul. Model 0
// gets its luminance from PerezFunction, so its case returns 0 here.
const char* sampleCIESkySource =
    "float SampleCIESky(int skymodel, float costh, float gamma, float cs)//30.09.09\n"
    "{\n"
    "\tswitch(skymodel){\n"
    "\t\tcase 0: return 0;\n"
    "\t\tcase 1: return (1 -exp(-0.32f/costh)) * (1 + 10.98f*exp(-3*gamma) + 0.4945f * float_sqr(cs));\n"
    "\t\tcase 2: return (1+2*costh);\n"
    "\t}\n"
    "\treturn 0.0f;\n"
    "}\n";

// The result is divided by its own intensity, so the caller has to multiply by Y to arrive at what
// skyColor computes outside equal-energy mode.
const char* chromaToColorSource =
    "float4 chromaToColor(float x, float y)\n"
    "{\n"
    "\tfloat4 XYZ = (float4)(x/y, 1.0f, (1.0f-x-y)/y, 0.0f);\n"
    "\tfloat4 rgb = XYZtoRGB(XYZ);\n"
    "\tfloat intens = intensityFloat4( rgb );\n"
    "\tif (intens<1e-6f) return (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n"
    "\treturn (rgb * (1.0f/intens));\n"
    "}\n";

// Integrates exp(-B t) for t from 0 to x. For a near-horizontal ray B tends to zero and the closed
// form to 0/0, so when |B x| is under 0.01 the limit x is used, which is off by about half a
// percent at most.
const char* atmosFuncSource =
    "float atmosFunc(float B, float x) {\n"
    "\tif (fabs(B*x)<0.01f) return x;\n"
    "\treturn (1.0f-exp(-B*x))/B;\n"
    "\t}\n";

// Attenuation over a path of length s that starts at height h0 in an atmosphere thinning
// exponentially with height. The first and third placeholders go with beta_p and take the aerosol
// value, the second and fourth go with beta_m and take the value for air.
const char* atmosphericAttenuationFormat =
    "float4 atmosphericAttenuation( float4 upDir, float4 dir, float4 beta_m, float4 beta_p ) {\n"
    "\tfloat h0=1000.0f;\n"
    "\tfloat s=1e6f;\n"
    "\tfloat costheta=dot( upDir, dir );\n"
    "\tfloat B_1=%f*costheta;\n"
    "\tfloat B_2=%f*costheta;\n"
    "\tfloat constTerm_1=exp(-%f*h0)*atmosFunc(B_1, s);\n"
    "\tfloat constTerm_2=exp(-%f*h0)*atmosFunc(B_2, s);\n"
    "\treturn exp(-beta_p*constTerm_1)*exp(-beta_m*constTerm_2);\n"
    "}\n";
// Inverse scale heights (1/m) of aerosols (about 1.2 km) and air (8.8 km).
constexpr double aerosolInverseHeight = 0.00083331810;
constexpr double airInverseHeight = 0.00011360016;

void printPerezArrays(ShaderSource& s, const _SkyData& d) {
  const float* arrays[3] = {d.perez_x, d.perez_y, d.perez_Y};
  const char* names[3] = {"perez_x", "perez_y", "perez_Y"};
  for (int k = 0; k < 3; k++) {
    const float* c = arrays[k];
    s.printf("float %s[5] = { %f, %f, %f, %f, %f };\n", names[k], c[0], c[1], c[2], c[3], c[4]);
  }
}

// Emits plain statements rather than a function, and later ones use names declared by earlier
// ones: geometry first, then x, y and Y, then the RGB colour, its scale, the sun disc and the
// final clamp. The order of the blocks is therefore fixed.
void writeColor(const _SkyData& d, const char* varName, ShaderSource& s) {
  const SunSkyParams& p = d.params;
  // Like evalDir, the text clamps the cosine and leaves the direction alone, so gamma below the
  // horizon is measured from the true ray.
  s.printf(
      "float4 dir = rayState->rayDir;\nfloat4 upDir = (float4)(%f, %f, %f, 0.0f);\nfloat4 sunDir = (float4)(%f, %f, "
      "%f, 0.0f);\nfloat4 sunColor = (float4)(%f, %f, %f, 0.0f);\nfloat costh=clamp(dot(upDir,dir), 1e-3f, "
      "1.0f);\nfloat theta=acos(costh);\nfloat cs=dot( dir, sunDir );\nfloat gamma;\nif "
      "(cs<=-1.0f){gamma=pi();cs=-1.0f;}\nelse if (cs>=1.0f){gamma=0.0f;cs=1.0f;}\nelse gamma=acos(cs);\n",
      p.upDir.x, p.upDir.y, p.upDir.z, p.sunDir.x, p.sunDir.y, p.sunDir.z, d.sunColor.r, d.sunColor.g, d.sunColor.b);
  s.append("float x;float y;float Y;\n");
  s.printf("// NOTE: SkyModel = %d\n", p.skyModel);
  // The model is chosen while the text is written, so the kernel holds the statements of one model
  // with its numbers as constants; after init has run with a different record the text has to be
  // generated again.
  switch (p.skyModel) {
    case 0:
      printPerezArrays(s, d);
      s.printf(
          "x=PerezFunction(perez_x, theta, gamma, %f, %f);\ny=PerezFunction(perez_y, theta, gamma, %f, "
          "%f);\nY=PerezFunction(perez_Y, theta, gamma, %f, %f);\n",
          d.thetaS, d.zenithX, d.thetaS, d.zenithYchrom, d.thetaS, d.zenithY);
      break;
    case 1:
      printPerezArrays(s, d);
      s.printf("float CIEmul = %f;\n", d.CIEmul);
      s.printf(
          "x=PerezFunction(perez_x, theta, gamma, %f, %f);\ny=PerezFunction(perez_y, theta, gamma, "
          "%f, %f);\nY=CIEmul*SampleCIESky( %d, costh,gamma,cs);\n",
          d.thetaS, d.zenithX, d.thetaS, d.zenithYchrom, 1);
      break;
    case 2:
      s.printf("float CIEmul = %f;\nx=0.31;\ny=0.33;\nY=CIEmul*SampleCIESky( %d, costh,gamma,cs);\n", d.CIEmul, 2);
      break;
    default:
      break;  // the CPU form gives black; nothing is assigned here
  }
  s.append("float4 skyColor_RGB;\n");
  const float tint = 1.0f;
  if (p.equalEnergyUnits) {
    s.printf(
        "float4 tintCorrection = (float4)(%f, %f, %f, 0.0f);\nfloat4 XYZ = (float4)(x*Y/y, Y, (1.0f-x-y)*Y/y, "
        "0.0f);\nfloat4 base_XYZ = getE_XYZ() / CIE_1964_wavelength_step;\nXYZ *= 1.0f / "
        "base_XYZ.y;\nskyColor_RGB=XYZtoRGB(XYZ)*tintCorrection;\n",
        tint, tint, tint);
  } else {
    // beta_m and beta_p are declared in this branch alone, so text that follows can name them only
    // when equalEnergyUnits is zero.
    s.printf(
        "float4 tintCorrection = (float4)(%f, %f, %f, 0.0f);\nfloat4 beta_m = (float4)(%f, %f, %f, 0.0f );\nfloat4 "
        "beta_p = (float4)(%f, %f, %f, 0.0f );\nskyColor_RGB = chromaToColor(x, y)*Y;\n",
        tint, tint, tint, d.beta_m.r, d.beta_m.g, d.beta_m.b, d.beta_p.r, d.beta_p.g, d.beta_p.b);
  }
  s.append("float4 skycolor=skyColor_RGB;\n");
  if (p.skyModel == 1 || p.skyModel == 2)
    s.printf("skycolor *= %f;\n", p.photometricScale);
  else if (p.skyModel == 0)
    s.printf("skycolor *= ( %f * %f );\n", p.intensityMultiplier, p.photometricScale);
  // Mirrors the disc term of skyColor, with the same switch to 1e18 for a cosine within 1e-6 of
  // one. The weight comes from getLightWeight, which the surrounding kernel has to provide.
  if (!p.invisible) {
    s.printf("float probLight=(%f<1.0f-1e-6f)? (1.0f/(1.0f-%f)) : 1e18f;\n", d.cosSunRadius, d.cosSunRadius);
    s.append("float probReflection = rayState->rayMiscParams3.y;\n");
    s.append("float k=getLightWeight(probLight, probReflection);\n");
    s.printf("if (k>0.0f && dot(sunDir,dir)>%f) skycolor+=sunColor*k;\n", d.cosSunRadius);
  }
  s.append(
      "skycolor.x = max( skycolor.x, 0.0f );\nskycolor.y = max( skycolor.y, 0.0f );\nskycolor.z = max( skycolor.z, "
      "0.0f );\n");
  // Assigns without declaring, so the surrounding kernel code needs a float4 of that name already
  // in scope.
  s.printf("%s = skycolor;\n", varName ? varName : "");
}

}  // namespace

// The target is tested first: MaterialDescriptor has the single part "parameters", while another
// target, null included, goes on to the OpenCL parts.
int _SkyData::getSource(const char* part, const char* varName, const char* target, ShaderSource& source,
                        OCLData* data) const {
  if (same(target, "MaterialDescriptor")) {
    // Without a data block the array has nowhere to go: nothing is written.
    if (!same(part, "parameters") || !data) return 0;
    source.printf("width %i\n", bakeSize);
    source.printf("height %i\n", bakeSize);
    source.append("array_id sky\n");
    source.append("env_mapping 5\n");
    const Vector& up = params.upDir;
    std::vector<float> texels(size_t(bakeSize) * bakeSize * 4);
    for (int j = 0; j < bakeSize; j++) {
      for (int i = 0; i < bakeSize; i++) {
        // Columns run from -pi to 0.98 pi and rows from 0 to 0.99 pi, so a texel holds the
        // direction of its lower edge, not its centre. Column 50 of row 50 has phi = 0 and theta =
        // pi/2, which gives (0, -1, 0). The pole is the z axis whatever upDir is.
        const float phi = (float(i) / float(bakeSize) * 2.0f - 1.0f) * std::numbers::pi_v<float>;
        const float theta = float(j) / float(bakeSize) * std::numbers::pi_v<float>;
        Vector d(std::sin(phi) * std::sin(theta), -std::cos(phi) * std::sin(theta), std::cos(theta));
        const float t = dotf(up, d);
        // evalDir takes the direction as given, so the lift that evalSky performs is repeated
        // here; without it, texels below the horizon would take their sun angle from directions
        // under the ground.
        if (t < bakeHorizon) {
          d += up * (bakeHorizon - t);
          if (d.length() > 1e-12f) d = normalize(d);
        }
        const Color c = evalDir(d, bakeProbReflection, 1);
        // Row by row, four floats to a texel: column 3 of row 2 starts at (200 + 3) * 4 = 812.
        float* texel = &texels[(size_t(j) * bakeSize + size_t(i)) * 4];
        texel[0] = c.r;
        texel[1] = c.g;
        texel[2] = c.b;
        texel[3] = 0.0f;
      }
    }
    // The count is in floats, 100 * 100 * 4 = 40 000, not texels, and the name has to match the
    // array_id line above.
    data->addFloatArray("sky", texels.data(), int(texels.size()));
    return 1;
  }
  if (same(part, "additionalIncludes")) {
    source.append("#include \"spectrum.cl\"\n");
    return 1;
  }
  if (same(part, "otherFunctions")) {
    source.append(perezFunctionSource);
    source.append(sampleCIESkySource);
    source.append(chromaToColorSource);
    source.append(atmosFuncSource);
    source.printf(atmosphericAttenuationFormat, aerosolInverseHeight, airInverseHeight, aerosolInverseHeight,
                  airInverseHeight);
    return 1;
  }
  if (same(part, "color")) {
    writeColor(*this, varName, source);
    return 1;
  }
  // An unknown part is reported here, whereas the material descriptor path returns 0 without a
  // message.
  std::printf("<_SkyData::getSource>: unknown source part: %s\n", part ? part : "(null)");
  return 0;
}

}  // namespace TUtils
