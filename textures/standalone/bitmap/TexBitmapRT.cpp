// TexBitmap's real-time description. "ParamList_SubtexPairs": its intensity
// output. "ParamList": its generator's name and, as a float, the id of its
// bitmap's file. "MaterialDescriptor": for "parameters" the bitmap's own
// description, the generator's and the modifiers; for "color" or "float"
// the generator, the bitmap line and the modifiers. "OCL": the colour read
// through the bitmap's image with a linear sampler. "bumpVector" (any
// target): the bump from forward differences of the image's grey, one
// texel apart, carried into shading space along the generator's axes.
#include "framework/base/CharString.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/AssetPath.h"
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "textures/framework/RTDescription.h"
#include "textures/standalone/bitmap/TexBitmap.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace TUtils {

namespace {

constexpr const char* rtTargetSubtexPairs = "ParamList_SubtexPairs";
constexpr const char* rtOutputParameters = "parameters";
constexpr const char* rtOutputFloat = "float";
// The bitmap's colour spaces as the real-time renderer takes them.
constexpr int rtColorSpaceGamma = 1;
constexpr int rtColorSpaceSRGB = 2;
constexpr int rtFlagMayaCompatible = 4;
constexpr float rtParamListSRGBGamma = 2.2f;
constexpr float rtColorSRGBGamma = 0.45454544f;  // 1 / 2.2 in single precision
// The longest path registered, with its terminating zero.
constexpr int rtPathBuffer = 512;

const char* const linearSamplerName = "texLinearSampler";
const char* const linearSamplerText =
    "const sampler_t texLinearSampler = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_REPEAT | CLK_FILTER_LINEAR;\n";

// A null text matches nothing, so callers may test an output name that was not given.
bool is(const char* text, const char* name) { return text && std::strcmp(text, name) == 0; }

// A parameter the scene gave the bitmap plug-in, or null.
TeskPluginParameter* bitmapParam(PluginBase* bitmap, const char* name) {
  // Each step may yield null: no bitmap, no such interface, no parameter list or no such
  // parameter. Callers read all of these as "not set".
  auto* tesk = bitmap ? static_cast<TeskPluginInterface*>(bitmap->getInterface(EXT_TESK_PLUGIN)) : nullptr;
  return tesk && tesk->paramList ? tesk->paramList->getParam(name) : nullptr;
}

void ensureLinearSampler(ShaderSource& s) {
  // The sampler is filed under its own name like a function, so a second texture writing into the
  // same source finds it and adds nothing. OpenCL would reject two declarations of one name.
  if (s.findFunctionIndex(linearSamplerName) >= 0) return;
  ShaderSource body;
  body.append(linearSamplerText);
  s.addFunction(linearSamplerName, body);
}

const char* const bumpDifferenceLines[] = {
    "int2 texWH = get_image_dim( %s );\n",
    "float texDu = 1.0f / (float)(texWH.x-1);\n",
    "float texDv = 1.0f / (float)(texWH.y-1);\n",
    "float4 tempvecDU = (float4)( texDu, 0.0f, 0.f, 0.f );\n",
    "float4 tempvecDV = (float4)( 0.0f, texDv, 0.f, 0.f );\n",
    "float4 hitUV_DU = (float4)( hitTexUV.x, hitTexUV.y, 0.f, 0.f ) + matPostMultVec43( &uvwTexTransform, tempvecDU );\n",
    "float4 hitUV_DV = (float4)( hitTexUV.x, hitTexUV.y, 0.f, 0.f ) + matPostMultVec43( &uvwTexTransform, tempvecDV );\n",
    "float4 texelCol   = read_imagef( %s, texLinearSampler, (float2)( hitTexUV.x, hitTexUV.y ) );\n",
    "float4 texelColDU   = read_imagef( %s, texLinearSampler, (float2)( hitUV_DU.x, hitUV_DU.y ) );\n",
    "float4 texelColDV   = read_imagef( %s, texLinearSampler, (float2)( hitUV_DV.x, hitUV_DV.y ) );\n",
    "float grayCol   = (texelCol.x + texelCol.y + texelCol.z) / 3.0f;\n",
    "float grayColDU = (texelColDU.x + texelColDU.y + texelColDU.z) / 3.0f;\n",
    "float grayColDV = (texelColDV.x + texelColDV.y + texelColDV.z) / 3.0f;\n",
    "float fu = (grayColDU-grayCol) / texDu;\n",
    "float fv = (grayColDV-grayCol) / texDv;\n",
};

}  // namespace

// Without a "gamma" parameter the answer is 1.0 in the gamma colour space, whatever "color_space"
// says. Otherwise sRGB takes the fixed value of the rule, the gamma space takes the parameter's
// value, and other spaces keep 1.0.
float TexBitmap::rtGamma(int rule, int& colorSpace) const {
  float gamma = 1.0f;
  colorSpace = rtColorSpaceGamma;
  const TeskPluginParameter* g = bitmapParam(bitmap, "gamma");
  if (!g) return gamma;
  const TeskPluginParameter* cs = bitmapParam(bitmap, "color_space");
  colorSpace = cs ? cs->getInt(0, 0) : rtColorSpaceGamma;
  if (colorSpace == rtColorSpaceSRGB) gamma = rule == gammaRuleParamList ? rtParamListSRGBGamma : rtColorSRGBGamma;
  else if (colorSpace == rtColorSpaceGamma) gamma = g->getFloat(0, 0);
  return gamma;
}

int TexBitmap::addBitmapFile(OCLData* data, float gamma, int flags) const {
  const TeskPluginParameter* file = bitmapParam(bitmap, "file");
  if (!file) {
    std::fputs("No file assigned for TexBitmap plugin\n", stdout);
    return -1;
  }
  char path[rtPathBuffer];
  // A local copy is used because checkAssetPath is handed a writable buffer, and the scene's
  // parameter string must not change.
  copyString(path, file->getString(0, 0), rtPathBuffer);
  checkAssetPath(path, rtPathBuffer, nullptr);
  // A missing `data` also gives -1, so the id alone does not tell a caller whether a file was set.
  return data ? data->addBitmapFile(path, gamma, flags) : -1;
}

// Returns 1 when the request counts as handled and 0 when it does not. The two parameter-list
// targets are tested first because they need no variable name; the requests after them do.
int TexBitmap::writeRTSource(const char* output, const char* var, const char* target, ShaderSource& source,
                             OCLData* data) {
  if (isRTTarget(target, rtTargetSubtexPairs)) {
    source.append("out_intensity 1\n");
    return 1;
  }
  if (isRTTarget(target, rtTargetParamList)) {
    source.append("uvwgen\n");
    int id = -1;
    if (bitmap) {
      int colorSpace;
      id = addBitmapFile(data, rtGamma(gammaRuleParamList, colorSpace), 1);
    }
    // The id is added even when it is still -1, so a texture without a bitmap or file takes up the
    // same single float in the list as one with them.
    if (data) data->addFloat(float(id));
    return 1;
  }
  if (!var) return 0;
  const bool md = isRTTarget(target, rtTargetMaterialDescriptor), ocl = isRTTarget(target, rtTargetOCL);
  if (md && is(output, rtOutputParameters)) {
    if (auto* own = bitmap ? static_cast<RTTexInterface*>(bitmap->getInterface(EXT_RTTEX)) : nullptr)
      own->writeRTSource(rtOutputParameters, var, target, source, data);
    // The generator is written after the bitmap's own parameters and before the modifiers; the
    // "color" branch below keeps generator, bitmap, modifiers in that order too.
    getRTTexInterfaceSource(uvwgenInterface, rtOutputParameters, "", target, source, data);
    writeRTModifiers(output, var, target, source, data);
    return 1;
  }
  if ((is(output, rtOutputColor) || is(output, rtOutputFloat)) && (md || ocl)) {
    if (!bitmap) return 1;
    int colorSpace;
    const float gamma = rtGamma(gammaRuleColor, colorSpace);
    const TeskPluginParameter* maya = bitmapParam(bitmap, "maya_compatible");
    // The colour space fills the low bits and the Maya flag is 4, so the two combine without
    // overlap: sRGB (2) with the flag gives 6, gamma (1) without it gives 1.
    const int flags = colorSpace | (maya && maya->getInt(0, 0) ? rtFlagMayaCompatible : 0);
    const int id = addBitmapFile(data, gamma, flags);
    // Asks for the parameter again rather than testing the id, which is also -1 without `data`.
    // With no file nothing is written, yet the request counts as handled.
    if (!bitmapParam(bitmap, "file")) return 1;
    if (md) {
      getRTTexInterfaceSource(uvwgenInterface, output, "", target, source, data);
      source.printf("bitmap %i\n", id);
      writeRTModifiers(output, var, target, source, data);
      return 1;
    }
    return writeOCLColor(var, id, source, data);
  }
  if (is(output, rtOutputBump)) return writeOCLBump(var, source, data);
  // Reached for "float" only on targets other than the material description and OpenCL, as the
  // branch above returns for those two.
  if (is(output, rtOutputFloat) && !bitmap) std::fputs("<TexBitmap::getFloat()>: bmpPlugin is NULL;\n", stdout);
  return 0;
}

// Writes the sampler if needed, then a zeroed hitTexUV, the generator's code that is given that
// name, and last the image read into `var`. The plug-in id only labels the BEGIN and END comments.
int TexBitmap::writeOCLColor(const char* var, int id, ShaderSource& s, OCLData* data) {
  const std::string ident = data ? data->getBitmapIdentifier(id) : std::string();
  const int n = int(PluginInterface::getPluginId(static_cast<RTTexInterface*>(this)));
  ensureLinearSampler(s);
  s.printf("// TexBitmap %d: BEGIN \"color\"\n", n);
  s.append("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
  getRTTexInterfaceSource(uvwgenInterface, "hitUVW", "hitTexUV", rtTargetOCL, s, data);
  s.printf("%s = read_imagef( %s, texLinearSampler, (float2)( hitTexUV.x, hitTexUV.y ) );\n", var, ident.c_str());
  s.printf("// TexBitmap %d: END \"color\"\n", n);
  return 1;
}

// Builds the bump in four steps: declarations, the generator's coordinates and matrix, the grey
// differences fu and fv, and the turn into shading space. The matrix and result names carry the
// plug-in id, so that they differ between plug-ins with different ids.
int TexBitmap::writeOCLBump(const char* var, ShaderSource& s, OCLData* data) {
  const int n = int(PluginInterface::getPluginId(static_cast<RTTexInterface*>(this)));
  s.append("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
  s.printf("Matrix43 uvwMat%d;\n", n);
  // Starts as the identity, which leaves the one-texel steps in the difference code unscaled.
  s.append("Matrix43 uvwTexTransform;\nmatMakeIdentity43( &uvwTexTransform );\n");
  if (!bitmap) return 1;
  // Two variable names travel in one string, parted by a comma: for id 7 it is "hitTexUV,uvwMat7".
  const std::string matrixVar = "hitTexUV,uvwMat" + std::to_string(n);
  getRTTexInterfaceSource(uvwgenInterface, "hitAndMatrixUVW", matrixVar.c_str(), rtTargetOCL, s, data);
  const TeskPluginParameter* file = bitmapParam(bitmap, "file");
  if (!file) {
    std::fputs("No file assigned for TexBitmap plugin\n", stdout);
    return 0;
  }
  const int id = data ? data->addBitmapFile(file->getString(0, 0), 1.0f, 1) : -1;
  const std::string ident = data ? data->getBitmapIdentifier(id) : std::string();
  ensureLinearSampler(s);
  for (const char* line : bumpDifferenceLines) {
    std::string text = line;
    const size_t at = text.find("%s");
    // Lines without a placeholder pass unchanged. The text is appended rather than printed through
    // a format, so the identifier is never read as one.
    if (at != std::string::npos) text.replace(at, 2, ident);
    s.append(text.c_str());
  }
  // After the inversion the first two columns serve as the directions of u and v. Normalising them
  // drops the generator's scale, and the third column becomes the hit normal. The format takes the
  // id six times, so the argument list must keep step with it.
  s.printf("matInvertSelf43( &uvwMat%d );\nuvwMat%d.col1 = normalize( uvwMat%d.col1 );\nuvwMat%d.col2 = normalize( "
           "uvwMat%d.col2 );\nuvwMat%d.col3 = rayState->rayHitNormal;\n",
           n, n, n, n, n, n);
  // The slopes are negated so the vector leans away from rising grey: fu = 3 and fv = 0 give
  // (-0.03, 0, 1) before the matrix is applied. Flat grey gives (0, 0, 1), which is the hit normal
  // itself.
  s.printf("float4 bumpVec%d = matPostMultVec43MtxOnly( &uvwMat%d, (float4)( -fu, -fv, 100.0f, 0.0f ) * 0.01f );\n", n,
           n);
  s.printf("%s = bumpVec%d;\n", var, n);
  return 1;
}

}  // namespace TUtils
