// TexChecker's real-time description. "ParamList": the names of its inputs.
// "MaterialDescriptor" (output "color"): the two colours' descriptions as
// sub-textures, the checker's bitmap slot, the UVW generator and the common
// modifiers. Any other target is OpenCL: the board at full contrast for the
// outputs "color" and "colorForBump", and its bump for "bumpVector"; both
// colours must have real-time parts there, else nothing is complete and 0
// answers (what was written stays).
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"
#include "textures/standalone/checker/TexChecker.h"

#include <cstring>
#include <string>

namespace TUtils {

namespace {

// The bitmap slot that marks a checker in a material description.
constexpr int rtSlotChecker = -993;
// Writes the same board as "color", except that it starts from a `hitUV` which the surrounding
// OpenCL code must already have declared.
constexpr const char* rtOutputColorForBump = "colorForBump";

// A null output matches no name, so strcmp is never handed a null pointer and the caller falls
// through to its 0.
bool is(const char* output, const char* name) { return output && std::strcmp(output, name) == 0; }

// The cell value of the uv point `uv` into `f` ("float f = ..." with `pad`
// blanks after the sign).
void cellLine(ShaderSource& s, const char* f, const char* pad, const char* uv) {
  // The low bit of the floors' sum is 1 on black cells, also below zero: (3.4, -1.2) has floors 3
  // and -2, sum 1, so f = 0; (-0.4, -0.4) sums to -2, so f = 1.
  s.printf("float %s =%s1.0f-(float)((int)(floor(%s.x)+floor(%s.y))&1);\n", f, pad, uv, uv);
}

// Initial values only: the mix is written after both have been assigned from the sub-textures.
const char* const whiteAndBlackDefaults =
    "float4 whiteCol = (float4)( 1.0f, 1.0f, 1.0f, 1.0f );\n"
    "float4 blackCol = (float4)( 0.0f, 0.0f, 0.0f, 1.0f );\n";

// Reads `uvwMat`, so the generator's code must come before it. Both corners start at 0, so the box
// holds the origin and both differentials: x parts 0.03 and -0.01 give pmin.x = -0.01, pmax.x =
// 0.03 and duvw.x = 0.04. The extents are therefore not negative.
const char* const footprintText =
    "float4 dTDdx = matPostMultVec( &uvwMat, rayState->dPdx );\n"
    "float4 dTDdy = matPostMultVec( &uvwMat, rayState->dPdy );\n"
    "float4 pmin = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
    "float4 pmax = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
    "pmin.x = min( dTDdx.x, pmin.x ); pmin.y = min( dTDdx.y, pmin.y ); pmin.z = min( dTDdx.z, pmin.z );\n"
    "pmax.x = max( dTDdx.x, pmax.x ); pmax.y = max( dTDdx.y, pmax.y ); pmax.z = max( dTDdx.z, pmax.z );\n"
    "pmin.x = min( dTDdy.x, pmin.x ); pmin.y = min( dTDdy.y, pmin.y ); pmin.z = min( dTDdy.z, pmin.z );\n"
    "pmax.x = max( dTDdy.x, pmax.x ); pmax.y = max( dTDdy.y, pmax.y ); pmax.z = max( dTDdy.z, pmax.z );\n"
    "float4 duvw = pmax - pmin;\n";

// Turns the shifted cell values into slopes per uv unit: f = 1, fDX = 0 and duvw.x = 0.01 give
// -100. With an extent of 0 the shifted point is the point itself, so the difference is already 0
// and only the division has to be skipped.
const char* const derivativeText =
    "whiteIntens = (whiteCol.x+whiteCol.y+whiteCol.z) / 3.0f;\n"
    "blackIntens = (blackCol.x+blackCol.y+blackCol.z) / 3.0f;\n"
    "float difIntens = whiteIntens - blackIntens;\n"
    "fDX -= f;\n"
    "fDY -= f;\n"
    "if( duvw.x ) { fDX *= 1.0f / duvw.x; }\n"
    "if( duvw.y ) { fDY *= 1.0f / duvw.y; }\n";

// A sub-texture's code for `output` into the temporary `temp`, in braces.
void block(RTTexInterface& texture, const char* output, const std::string& temp, ShaderSource& s, OCLData* data) {
  // The braces give the sub-texture its own scope, so names it declares cannot clash with those of
  // the next block. `temp` has to be declared outside them, or its value would be lost at the
  // closing brace.
  s.append("{\n");
  s.indent(1);
  texture.writeRTSource(output, temp.c_str(), rtTargetOCL, s, data);
  s.deindent(1);
  s.append("}\n");
}

// The sub-textures' temporary, named after the checker's instance.
std::string tempName(RTTexInterface& checker) {
  // The id keeps nested checkers apart. An inner checker declares its own temporary inside the
  // outer one's block and then assigns to the outer's; if both had one name, the inner declaration
  // would hide the outer and the result would be lost.
  return "tempColor" + std::to_string(int(PluginInterface::getPluginId(&checker)));
}

}  // namespace

int TexChecker::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                              OCLData* data) {
  // Answered before the test of varName, because the list of names assigns to no variable.
  if (isRTTarget(target, rtTargetParamList)) {
    source.append("white_color\n");
    source.append("black_color\n");
    source.append("uvwgen\n");
    return 1;
  }
  if (!varName) return 0;
  if (isRTTarget(target, rtTargetMaterialDescriptor)) {
    if (!is(output, rtOutputColor)) return 0;
    // Collects only the two colours' answers. With neither texture set the result is 0 although
    // the fallback lines, the slot and the generator's text have been written.
    int written = 0;
    if (whiteColor)
      written |= getRTTexInterfaceSource(whiteColor, output, varName, target, source, data);
    else
      source.append("color 1.0 1.0 1.0\n");
    // Closes the colour just written, so it has to follow the white and the black description
    // alike, fallback lines included.
    writeRTSubtex(source);
    if (blackColor)
      written |= getRTTexInterfaceSource(blackColor, output, varName, target, source, data);
    else
      source.append("color 0.0 0.0 0.0\n");
    writeRTSubtex(source);
    writeRTBitmap(source, rtSlotChecker);
    getRTTexInterfaceSource(uvwgenInterface, output, "", target, source, data);
    writeRTModifiers(output, varName, target, source, data);
    return written;
  }
  if (is(output, rtOutputColor) || is(output, rtOutputColorForBump)) return writeOCLColor(output, varName, source, data);
  if (is(output, rtOutputBump)) return writeOCLBump(varName, source, data);
  return 0;
}

int TexChecker::writeOCLColor(const char* output, const char* var, ShaderSource& s, OCLData* data) {
  // The two outputs differ only in where the uv comes from; everything after the generator's call
  // is shared.
  if (is(output, rtOutputColor)) {
    s.append("float4 hitP = rayState->rayHitPoint * 0.3f;\n");
    s.append("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
  } else {
    s.append("float4 hitTexUV = hitUV;\n");
  }
  getRTTexInterfaceSource(uvwgenInterface, "hitUVW", "hitTexUV", rtTargetOCL, s, data);
  // The factor is the cells per uv unit of the C++ look-up; the two must agree or device and host
  // show different boards.
  s.append("float2 _uv = (float2)( hitTexUV.x, hitTexUV.y ) * 2.0f;\n");
  cellLine(s, "f", " ", "_uv");
  s.append(whiteAndBlackDefaults);
  const std::string temp = tempName(*this);
  s.printf("float4 %s;\n", temp.c_str());
  // No part means either no texture or one without real-time code; both end here with 0.
  RTTexInterface* white = rtPartOf(whiteColor);
  if (!white) return 0;
  block(*white, rtOutputColor, temp, s, data);
  // Copied out at once, since the black block reuses the same temporary.
  s.printf("whiteCol = %s;\n", temp.c_str());
  RTTexInterface* black = rtPartOf(blackColor);
  if (!black) return 0;
  block(*black, rtOutputColor, temp, s, data);
  s.printf("blackCol = %s;\n", temp.c_str());
  // f is exactly 0 or 1, so this picks one colour rather than blending.
  s.printf("%s = whiteCol*f + blackCol*(1.0f-f);\n", var);
  return 1;
}

int TexChecker::writeOCLBump(const char* var, ShaderSource& s, OCLData* data) {
  s.append("{\n");
  // The whole bump sits in a scope of its own, so `var` must be declared by the surrounding code.
  s.indent(1);
  s.append("Matrix43 uvwMat;\n");
  s.append("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
  getRTTexInterfaceSource(uvwgenInterface, "hitAndMatrixUVW", "hitTexUV,uvwMat", rtTargetOCL, s, data);
  s.append(footprintText);
  s.append("float2 _uv = (float2)( hitTexUV.x, hitTexUV.y ) * 2.0f;\n");
  // The shift is added before doubling because duvw is in uv units: an extent of 0.01 moves the
  // look-up by 0.02 cells.
  s.append("float2 _uvDX = (float2)( hitTexUV.x + duvw.x, hitTexUV.y ) * 2.0f;\n");
  s.append("float2 _uvDY = (float2)( hitTexUV.x, hitTexUV.y + duvw.y ) * 2.0f;\n");
  cellLine(s, "f", "   ", "_uv");
  cellLine(s, "fDX", " ", "_uvDX");
  cellLine(s, "fDY", " ", "_uvDY");
  s.append("float whiteIntens = 0.f;\n");
  s.append("float blackIntens = 0.f;\n");
  s.append(whiteAndBlackDefaults);
  s.append("float4 whiteBump = (float4)( 1.0f, 1.0f, 1.0f, 1.0f );\n");
  s.append("float4 blackBump = (float4)( 0.0f, 0.0f, 0.0f, 1.0f );\n");
  const std::string temp = tempName(*this);
  s.printf("float4 %s;\n", temp.c_str());
  struct Side {
    TextureInterface* texture;
    const char* name;
  };
  // Each side writes its bump block and then its colour block through the one temporary, so each
  // value is saved before the next block overwrites it.
  for (const Side& side : {Side{whiteColor, "white"}, Side{blackColor, "black"}}) {
    RTTexInterface* part = rtPartOf(side.texture);
    if (!part) return 0;
    block(*part, rtOutputBump, temp, s, data);
    s.printf("%sBump = %s;\n", side.name, temp.c_str());
    block(*part, rtOutputColor, temp, s, data);
    s.printf("%sCol = %s;\n", side.name, temp.c_str());
  }
  s.append(derivativeText);
  // The matrix is inverted only here, after the footprint has used it in its forward direction;
  // the inverse takes the slopes back out of uvw space. The sub-textures' own bumps are added,
  // chosen by the cell value.
  s.printf("matInvertSelf43( &uvwMat );\n%s = matPostMultVec43MtxOnly( &uvwMat, (float4)( -fDX, -fDY, 0.0f, 0.0f ) ) "
           "+ whiteBump*f + blackBump*(1.0f-f);\n",
           var);
  // Appended before the indent is taken back, so the closing brace carries a tab, and the text
  // comparison in the tests expects it there.
  s.append("}\n");
  s.deindent(1);
  return 1;
}

}  // namespace TUtils
