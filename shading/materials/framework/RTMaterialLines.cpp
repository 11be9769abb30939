/*
 * Writes the text that describes a material to a GPU renderer: descriptor lines and pieces of
 * OpenCL kernel code, appended to a ShaderSource. Several kernel pieces leave a block open for the
 * next. For a glossy reflection the order is rtReflectionChoice, rtReflectionOpening,
 * rtGlossyDirectionStart, the Blinn or Ward sampling, rtSpawnReflection, rtReflectionClosing; for
 * a highlight, rtHighlightTest comes before the Blinn or Ward lines. The normals and side flags
 * that end in an id come from rtNormalPreamble, which must stand before the pieces that read them.
 * Sampling and highlight of one kind use the same density, so they have to change together.
 */
#include "shading/materials/framework/RTMaterialLines.h"

#include "platform/core/ShaderSource.h"
#include "platform/core/TeskTexture.h"
#include "textures/framework/RTDescription.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace TUtils {

namespace {
constexpr const char* rtOutputFloat = "float";
// The bitmap slot of the one-sided surface's sub-texture block.
constexpr int oneSidedSlot = -976;
}  // namespace

void rtLine(ShaderSource& source, const char* text) {
  source.append(text);
  source.append("\n");
}

// The text is measured first and then written; the first pass uses up its argument list, hence the
// copy. A format error (n < 0) yields an empty line. %f keeps six decimals, so 0.0000004 is
// written as 0.000000.
void rtLinef(ShaderSource& source, const char* format, ...) {
  va_list args, copy;
  va_start(args, format);
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  rtLine(source, text.c_str());
}

// Null gives an empty text. Control characters without an escape here, a tab for one, become '_'.
// The cast keeps bytes from 0x80 up, such as those of UTF-8 letters, from counting as below 0x20
// where char is signed.
std::string rtQuotedText(const char* text) {
  std::string out;
  for (const char* c = text ? text : ""; *c; c++) {
    switch (*c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) ? '_' : *c;
    }
  }
  return out;
}

RTMtlInterface* rtMtlPartOf(PluginBase* plugin) {
  return plugin ? static_cast<RTMtlInterface*>(plugin->getInterface(EXT_RTMTL)) : nullptr;
}

// The count covers the non-null children, so A, null, B gives 2. A child that answers false gets a
// zero-children line in its place, which keeps the entries in step with the count.
void rtWriteHierarchy(RTMtlInterface* const* children, int n, const char* what, const char* result,
                      const char* mode, ShaderSource& source, OCLData* extra) {
  int described = 0;
  for (int i = 0; i < n; i++) described += children[i] ? 1 : 0;
  source.printf("Num_children: %d\n", described);
  for (int i = 0; i < n; i++)
    if (children[i] && !children[i]->writeRTSource(what, result, mode, source, extra))
      source.append("Num_children: 0\n");
}

// c is used only when the texture has no RT part, and mult only when it has one, so a plain colour
// must arrive already scaled.
void rtDescribedColor(ShaderSource& source, OCLData* extra, TextureInterface* texture, float mult, const Color& c) {
  if (RTTexInterface* rt = rtPartOf(texture)) {
    rt->getRTTexInterfaceSource(texture, rtOutputColor, "", rtTargetMaterialDescriptor, source, extra);
    rtLinef(source, "bitmap_mult %f", mult);
    rtLine(source, "blendColor");
  } else {
    rtLinef(source, "color %f %f %f", c.r, c.g, c.b);
  }
}

void rtOneSidedBlock(ShaderSource& source) {
  rtLine(source, "subtex");
  rtLinef(source, "bitmap %i", oneSidedSlot);
  rtLine(source, "compatibility_with 1");
}

// A texture without an RT part writes nothing, not even the label; unlike in rtDescribedColor, the
// constant does not step in for it.
void rtDescribedFloat(ShaderSource& source, OCLData* extra, const char* label, TextureFloatInterface* texture,
                      float g) {
  if (!texture) {
    rtLine(source, label);
    rtLinef(source, "float %f", g);
  } else if (RTTexInterface* rt = rtPartOf(texture)) {
    rtLine(source, label);
    rt->getRTTexInterfaceSource(texture, rtOutputFloat, "", rtTargetMaterialDescriptor, source, extra);
  }
}

bool rtInputColor(ShaderSource& source, OCLData* extra, const char* plugin, unsigned id, const char* what,
                  TextureInterface* texture, const Color& c, const char* result, bool oneMinus) {
  RTTexInterface* rt = texture ? rtPartOf(texture) : nullptr;
  // Refused before the first line is written, so on false the source is untouched.
  if (texture && !rt) return false;
  rtLinef(source, "// %s %u: BEGIN \"%s\"", plugin, id, what);
  if (rt) {
    source.indent();
    rt->getRTTexInterfaceSource(texture, rtOutputColor, result, rtTargetOCL, source, extra);
    source.deindent();
    // Inverts the texture's answer, 0.3 to 0.7; a constant c is written as given, whatever
    // oneMinus says.
    if (oneMinus) rtLinef(source, "%s = (float4)( 1.0f, 1.0f, 1.0f, 0.0f ) - %s;", result, result);
  } else {
    rtLinef(source, "%s = (float4)( %f, %f, %f, 0.0f );", result, c.r, c.g, c.b);
  }
  rtLinef(source, "// %s %u: END \"%s\"", plugin, id, what);
  return true;
}

// A back hit with refraction 0 has doubleSided 1, so flipNormal is 1, both normals turn round and
// backSide becomes 0, while realBack, copied earlier, stays 1. With refraction 0.5, or without a
// refractionVar, a back hit flips only on a transparent shadow ray.
void rtNormalPreamble(ShaderSource& source, unsigned id, const char* refractionVar) {
  rtLinef(source, "int backSide_%u=backSide;", id);
  if (refractionVar) {
    const char* r = refractionVar;
    rtLinef(source, "int hasRefraction_%u=max(%s.x, max(%s.y, %s.z))>1e-6f;", id, r, r, r);
    rtLinef(source, "int doubleSided_%u=(!hasRefraction_%u);", id, id);
  } else {
    rtLinef(source, "int hasRefraction_%u=0;", id);
    rtLinef(source, "int doubleSided_%u=0;", id);
  }
  rtLinef(source, "int realBack_%u=backSide_%u;", id, id);
  rtLinef(source, "int flipNormal_%u=(backSide_%u && (RAY_STATE_GET_FLAG(RT_TRANSP_SHADOW) || doubleSided_%u));", id,
          id, id);
  rtLinef(source, "float nrmMult_%u=(flipNormal_%u? -1.0f : 1.0f);", id, id);
  rtLinef(source, "float4 normal_%u=nrmMult_%u*normal;", id, id);
  rtLinef(source, "float4 gnormal_%u=nrmMult_%u*rayState->rayHitGeomNormal;", id, id);
  rtLinef(source, "if (flipNormal_%u) backSide_%u=!backSide_%u;", id, id, id);
}

const char* const rtBlackColorInit = " = (float4)(0.f,0.f,0.f,0.f);";

// colorInit is the rest of the declaration with its equals sign and semicolon, as in
// rtBlackColorInit. The transparency is taken off before the gamma step: colour 0.8 and
// transparency 0.25 give 0.6, which linear workflow turns into 0.6^2.2 = 0.325. name stands in a
// comment line of the kernel and must hold no line break.
void rtInitColors(ShaderSource& source, OCLData* extra, RTMtlInterface& m, const char* mode, const char* plugin,
                  unsigned id, const std::string& name, const char* colorWhat, const char* colorVar,
                  const char* colorInit, const char* transparencyVar) {
  rtLinef(source, "//%s::initBRDF()", plugin);
  rtLinef(source, "// Initialize BRDF for plugin %s", name.c_str());
  if (transparencyVar) rtLinef(source, "float4 %s%s", transparencyVar, rtBlackColorInit);
  rtLinef(source, "float4 %s%s", colorVar, colorInit);
  m.writeRTSource(colorWhat, colorVar, mode, source, extra);
  if (transparencyVar) {
    m.writeRTSource("getTransparencyColor", transparencyVar, mode, source, extra);
    rtLinef(source, "%s = %s * ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - %s);", colorVar, colorVar, transparencyVar);
  }
  rtLine(source, "if (renderData->linearWorkflow) {");
  rtLine(source, "  float gamma=2.2f;");
  rtLinef(source, "  pow_color(&%s, gamma);", colorVar);
  rtLine(source, "}");
  rtNormalPreamble(source, id);
}

// Despite its name, transpProbR ends up as the chance of reflecting: transparency (0.2, 0.4, 0.6)
// averages 0.4, so it is 0.6, and a path chooser of 0.3 reflects. The block stays open until
// rtReflectionClosing.
void rtReflectionChoice(ShaderSource& source, const char* transparencyVar) {
  const char* t = transparencyVar;
  rtLinef(source, "float transpProbR = (%s.x + %s.y + %s.z) / 3.0f;", t, t, t);
  rtLine(source, "transpProbR = 1.0f - transpProbR;");
  rtLine(source, "if( RAY_STATE_PATH_CHOOSER < (transpProbR) )");
  rtLine(source, "{");
}

// probRaySqr starts at 1e18, which a mirror direction keeps because only the glossy samplings
// overwrite it. Normals and backSide turn together, so the lines after see a front hit. The indent
// and the else block last until rtReflectionClosing.
void rtReflectionOpening(ShaderSource& source, unsigned id, const char* result) {
  rtLine(source, "  if (RAY_STATE_DEPTH>=renderData->numBounces) {");
  rtLinef(source, "    %s=false;", result);
  rtLine(source, "  } else {");
  source.indent();
  rtLinef(source, "  if (backSide_%u) {", id);
  rtLinef(source, "    normal_%u=-normal_%u;", id, id);
  rtLinef(source, "    gnormal_%u=-gnormal_%u;", id, id);
  rtLinef(source, "    backSide_%u=!backSide_%u;", id, id);
  rtLine(source, "  }");
  rtLine(source, "  float4 reflectDir;");
  rtLine(source, "  float probRaySqr=1e18f;");
}

// A sampled direction can dip below the geometric surface even when it lies above the bumped or
// smoothed one; such a ray is dropped with result 0.
void rtSpawnReflection(ShaderSource& source, unsigned id, const char* result) {
  rtLinef(source, "  if (dot(gnormal_%u, reflectDir)<1e-6f) {", id);
  rtLinef(source, "    %s=0;", result);
  rtLine(source, "  } else {");
  rtLine(source, "    int flags=(reflectCaustics? 0 : RT_PATH_NOSPECULAR);");
  rtLine(source,
         "    makeSpawnedRay(rayState, RT_REFLECTION | RT_PATH_REFLECTION | RT_SHADED_PER_ITER | flags, reflectDir, "
         "0.0f, 1e18f);");
  rtLine(source, "    RAY_STATE_DEPTH+=1.0f;");
}

void rtReflectionClosing(ShaderSource& source, const char* reflectionVar, const char* result) {
  rtLinef(source, "    rayState->rayMultResult *= %s / (transpProbR);", reflectionVar);
  rtLine(source, "    RAY_STATE_PATH_CHOOSER = RAY_STATE_PATH_CHOOSER / (transpProbR);");
  rtLine(source, "    rayState->rayMiscParams3.y=probRaySqr;");
  rtLinef(source, "    %s=1;", result);
  rtLine(source, "  }");
  source.deindent();
  rtLine(source, "  }");
  rtLine(source, "}");
  rtLine(source, "else {");
  rtLine(source, "    RAY_STATE_PATH_CHOOSER = (RAY_STATE_PATH_CHOOSER-transpProbR) / (1.0f-transpProbR);");
}

// A negative hilightVar switches the highlight off. nm is inverted to take world vectors into the
// normal's frame, where z is the cosine to the normal. The forced reflectCaustics has to precede
// the checkFlags line that reads it. The if block stays open.
void rtHighlightTest(ShaderSource& source, unsigned id, const char* hilightVar, bool forceCaustics) {
  rtLinef(source, "int checkFlags_%u=RT_PATH_NOSPECULAR;", id);
  if (forceCaustics) rtLine(source, "reflectCaustics=1;");
  rtLinef(source, "checkFlags_%u|=(reflectCaustics? 0 : RT_PATH_GI);", id);
  rtLinef(source, "if (%s>=0.0f && RAY_STATE_GET_FLAG(checkFlags_%u)==0) {", hilightVar, id);
  rtLine(source, "  Matrix33 nm;");
  rtLinef(source, "  makeNormalMatrixM(normal_%u, &nm, rayState->rayHitEdge1);", id);
  rtLine(source, "  matInvertSelf( &nm );");
}

// The half vector subtracts viewDir because that points towards the surface. Exponent 1, cs1 = 1
// and cs = 2 give k = 0.5; a probLightSqr of 0.25 equals k * k and halves it to 0.25. The cs1
// block stays open, as does the one of rtHighlightTest.
void rtBlinnHighlight(ShaderSource& source, const char* hilightVar, const char* reflectionVar, const char* result) {
  rtLine(source, "  float4 hw=lightDir-viewDir;");
  rtLine(source, "  float4 hn=matPostMultVec( &nm, hw );");
  rtLine(source, "  hn=normalize(hn);");
  rtLine(source, "  float cs1=hn.z;");
  rtLine(source, "  if (cs1>1e-6f) {");
  rtLine(source, "    if (cs1>1.0f) cs1=1.0f;");
  rtLine(source, "    float cs=-2.0f*dot(normalize(hw), viewDir);");
  rtLine(source, "    if (cs>1e-6f) {");
  rtLinef(source, "      float k=pow(cs1, %s)*(%s+1.0f)*0.5f/cs;", hilightVar, hilightVar);
  rtLine(source, "      float probReflectionSqr=k*k;");
  rtLine(source, "      k*=probLightSqr/(probReflectionSqr+probLightSqr);");
  rtLinef(source, "      %s+=%s*(k*0.5f)*lightAmount;", result, reflectionVar);
  rtLine(source, "    }");
}

// The 1e-3 limits keep the divisor off zero: at the smallest cosines divd is still 0.002 *
// hilightVar. One block stays open, as after rtBlinnHighlight, so the same closing lines fit both.
void rtWardHighlight(ShaderSource& source, unsigned id, const char* hilightVar, const char* reflectionVar,
                     const char* result) {
  rtLinef(source, "  float cs=dot(lightDir, normal_%u);", id);
  rtLine(source, "  if (cs>1e-3f) {");
  rtLinef(source, "    float cs1=-dot(viewDir, normal_%u);", id);
  rtLine(source, "    if (cs1>1e-3f) {");
  rtLine(source, "      float4 h=normalize(lightDir-viewDir);");
  rtLinef(source, "      float cosh=dot(h, normal_%u);", id);
  rtLine(source, "      if (cosh>1e-3f) {");
  rtLine(source, "        float tanhSqr=(1.0f/(cosh*cosh)-1.0f);");
  rtLinef(source, "        float divd=sqrt(cs1*cs)*2.0f*%s;", hilightVar);
  rtLinef(source, "        float k=(exp(-tanhSqr/%s)/divd);", hilightVar);
  rtLine(source, "        float probReflectionSqr=k*k;");
  rtLine(source, "        k*=probLightSqr/(probReflectionSqr+probLightSqr);");
  rtLinef(source, "        %s+=%s*(k*0.5f)*lightAmount;", result, reflectionVar);
  rtLine(source, "      }");
  rtLine(source, "    }");
}

// A negative reflectVar stands for a mirror. w is cleared because normalize works on all four
// components. The glossy else stays open for the sampling lines.
void rtGlossyDirectionStart(ShaderSource& source, unsigned id, const char* reflectVar) {
  rtLinef(source, "  if (%s<0.0f) {", reflectVar);
  rtLinef(source, "    const float IdotN = dot( viewDir, normal_%u );", id);
  rtLinef(source, "    reflectDir = viewDir - normal_%u*(2.0f*IdotN);", id);
  rtLine(source, "    reflectDir.w=0.0f;");
  rtLine(source, "    reflectDir=normalize(reflectDir);");
  rtLine(source, "  } else {");
  rtLine(source, "    int seed = (int) RAY_STATE_SEED;");
  rtLine(source, "    int currentDepth = (int) RAY_STATE_DEPTH;");
  rtLine(source, "    int traceIndex = (int) RAY_STATE_TRACE_INDEX;");
  rtLine(source, "    float2 uv=nmcFast2_cl(seed, traceIndex, currentDepth, 0, prms0, prms1);");
}

// Needs an nm in scope that leads from the normal's frame to world space, not the inverse made by
// rtHighlightTest. viewDir + cs * h is viewDir mirrored at h.
void rtBlinnSampling(ShaderSource& source, const char* reflectVar) {
  rtLinef(source, "    float4 nn=getSpecularDir(uv.x, uv.y, %s);", reflectVar);
  rtLine(source, "    float4 h=normalize(matPostMultVec( &nm, nn ));");
  rtLine(source, "    float cs=-2.0f*dot(h, viewDir);");
  rtLinef(source, "    probRaySqr=pow(nn.z, %s)*(%s+1.0f)*0.5f/fabs(cs);", reflectVar, reflectVar);
  rtLine(source, "    probRaySqr*=probRaySqr;");
  rtLine(source, "    reflectDir=viewDir+cs*h;");
}

// thetaCos is chosen so that tan^2 = reflectVar * k, which turns the exponential of
// rtWardHighlight into plain 1 - uv.x. With uv.x = 0.5 and reflectVar = 0.1, k is 0.693 and
// thetaCos 0.967. Near-grazing directions get the same 1e18 as a mirror.
void rtWardSampling(ShaderSource& source, unsigned id, const char* reflectVar) {
  rtLine(source, "    float k=-log(1.0f-uv.x);");
  rtLine(source, "    if (k>=0.0f) {");
  rtLinef(source, "      float thetaCos=sqrt(1.0f/(%s*k+1.0f));", reflectVar);
  rtLine(source, "      float4 hn=getSphereDir(thetaCos, uv.y);");
  rtLine(source, "      float4 hw=normalize(matPostMultVec(&nm, hn));");
  rtLine(source, "      reflectDir=getReflectDir(viewDir, hw);");
  rtLinef(source, "      float cs=dot(reflectDir, normal_%u);", id);
  rtLinef(source, "      float cs1=-dot(viewDir, normal_%u);", id);
  rtLine(source, "      float t=cs*cs1;");
  rtLine(source, "      if (t<1e-6f) probRaySqr=1e18f;");
  rtLine(source, "      else {");
  rtLinef(source, "        float divd=sqrt(t)*2.0f*%s;", reflectVar);
  rtLine(source, "        probRaySqr=(1.0f-uv.x)/divd;");
  rtLine(source, "        probRaySqr*=probRaySqr;");
  rtLine(source, "      }");
  rtLine(source, "    }");
}

// Past depth 0 the sum is raised to at least 1, so 0.6 leaves a scale of 1, while at depth 0 it
// gives 1.667. As the raise comes first, the early return is reached only at depth 0.
void rtComponentsScale(ShaderSource& source) {
  rtLine(source, "if (RAY_STATE_DEPTH>0) componentsSum=max(1.0f, componentsSum);");
  rtLine(source, "if( componentsSum < 1e-8f ) ");
  rtLine(source, "{");
  rtLine(source, "\tRAY_STATE_SET_FLAG(RT_INACTIVE);");
  rtLine(source, "\treturn;");
  rtLine(source, "}");
  rtLine(source, "const float componentsLen = 1.0f / componentsSum;");
}

// Assigns the result, so lines that add to the same variable must come after. cs = 0.5 gives a
// density of 1; with probLightSqr = 1 the weight is 0.5 and k becomes 0.25. The outer block stays
// open.
void rtDiffuseLobe(ShaderSource& source, unsigned id, const char* colorVar, const char* result) {
  rtLine(source, "{");
  rtLinef(source, "  float cs=max(0.0f, dot(normal_%u, lightDir));", id);
  rtLine(source, "  float k=cs;");
  rtLine(source, "  float probReflectionSqr=2.0f*cs;");
  rtLine(source, "  probReflectionSqr*=probReflectionSqr;");
  rtLine(source, "  k*=probLightSqr/(probReflectionSqr+probLightSqr);");
  rtLinef(source, "  %s=%s*k*lightAmount;", result, colorVar);
}

// The density 2 * cos is the one rtDiffuseLobe weighs against the light. Ray and depth counters
// are written before the surface test, so a direction below the surface is marked by the false
// result alone. The else block stays open.
void rtDiffuseSpawn(ShaderSource& source, unsigned id, const char* result) {
  rtLine(source, "  float4 rayMiscParams2 = rayState->rayMiscParams2;");
  rtLine(source, "  int seed = (int) RAY_STATE_SEED;");
  rtLine(source, "  int currentDepth = (int) RAY_STATE_DEPTH;");
  rtLine(source, "  int traceIndex = (int) RAY_STATE_TRACE_INDEX;");
  rtLine(source, "  float2 uv=nmcFast2_cl(seed, traceIndex, currentDepth, 0, prms0, prms1);");
  rtLine(source, "  Matrix33 nm;");
  rtLinef(source, "  makeNormalMatrixM(normal_%u, &nm, rayState->rayHitEdge1);", id);
  rtLine(source, "  float4 ndir=getDiffuseDir(uv.x, uv.y);");
  rtLine(source, "  float4 dir = matPostMultVec( &nm, ndir );");
  rtLine(source, "  makeSpawnedRay(rayState, RT_GI | RT_PATH_GI | RT_SHADED_PER_ITER, dir, 0.0f, 1e18f);");
  rtLine(source, "  RAY_STATE_DEPTH+=1.0f;");
  rtLine(source, "  RAY_STATE_GI_DEPTH+=1.0f;");
  rtLinef(source, "  if( dot(gnormal_%u, dir ) < 1e-6f ) {", id);
  rtLinef(source, "    %s=false;", result);
  rtLine(source, "  } else {");
  rtLinef(source, "    float probRay = 2.0f * dot( dir, normal_%u );", id);
  rtLine(source, "    rayState->rayMiscParams3.y = probRay*probRay;");
}

}  // namespace TUtils
