// The real-time part of TexGradient: OpenCL only. Three functions per
// texture, written once per source: the noise ("gradientNoise<id>", over
// the noise tables in the data block), the gradient position ("getFunc<id>")
// and the three-colour look-up ("getColor<id>"); then the colour code, or
// the bump code that takes the intensity's slopes over the footprint of the
// ray's position derivatives. The colour inputs write into variables that
// start at transparent black, so an input that writes nothing reads as that.
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"
#include "textures/maxstyle/TexGradient.h"
#include "textures/maxstyle/TexNoise.h"

#include <cstring>
#include <string>

namespace TUtils {

namespace {

std::string named(const char* prefix, int id) { return prefix + std::to_string(id); }

// Takes exactly three names. It serves the colour inputs and, in the bump code, the three sampled
// results as well.
constexpr const char* zeroDeclarations =
    "float4 %s = (float4)(0.0f,0.0f,0.0f,0.0f);\nfloat4 %s = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
    "float4 %s = (float4)(0.0f,0.0f,0.0f,0.0f);\n";

}  // namespace

// Returns 1 when code was written and 0 when the request is refused, in which case the source is
// untouched. Apart from refusing the material descriptor it does not look at the target: the
// output name alone chooses between colour and bump.
int TexGradient::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                               OCLData* data) {
  if (isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  // The text names the variable and needs the data block for the tables.
  if (!output || !varName || !data) return 0;
  if (std::strcmp(output, rtOutputColor) == 0) {
    writeColorCode(varName, source, *data);
    return 1;
  }
  if (std::strcmp(output, rtOutputBump) == 0) {
    writeBumpCode(varName, source, *data);
    return 1;
  }
  return 0;
}

// The noise function is added before the position function because the latter's text calls it. The
// tables are uploaded first, since their offsets are written into the noise function as plain
// numbers. All three names carry the plug-in id, so several gradients can share one source, and a
// second request by the same texture finds its functions by name and adds nothing.
void TexGradient::writeFunctions(ShaderSource& s, OCLData& data) {
  const int id = int(getPluginId(static_cast<RTTexInterface*>(this)));
  data.addIncludeFile("noise.cl");
  const std::string func = named("getFunc", id), noise = named("gradientNoise", id), color = named("getColor", id);
  const NoiseTableOffsets o = uploadNoiseTables(data);
  if (s.findFunctionIndex(noise.c_str()) == -1) {
    ShaderSource f;
    writeNoiseFunction(f, o.perm, o.grad);
    s.addFunction(noise.c_str(), f);
  }
  if (s.findFunctionIndex(func.c_str()) == -1) {
    ShaderSource f;
    writePositionFunction(f);
    s.addFunction(func.c_str(), f);
  }
  if (s.findFunctionIndex(color.c_str()) == -1) {
    ShaderSource f;
    writeColorFunction(f);
    s.addFunction(color.c_str(), f);
  }
}

// Parameter values become constants in the text, so the function stands for the values held when
// it was written. A noise type that matches no branch leaves res at 0, which still passes through
// the threshold step below.
void TexGradient::writeNoiseFunction(ShaderSource& f, int permOffset, int gradOffset) {
  const int id = int(getPluginId(static_cast<RTTexInterface*>(this)));
  f.printf("float gradientNoise%d( float4 p, __global float *mtlData )\n", id);
  f.append("{\n");
  f.append("float res = 0.0f;\n");
  writeNoiseParamsSet(f, noise.params);
  if (noise.type == noiseTurbulence) {
    // Whole octaves add the absolute noise at doubled frequency and halved weight, and the
    // fraction left over scales one more. With 2.5 levels the loop runs for l = 2.5 and 1.5 at f =
    // 1 and 2, then l = 0.5 adds half an octave at f = 4.
    f.printf("float noiseIterations = %f;\nint noisePermOffset = %d;\nint noiseGradOffset = %d;\nfloat l, f=1.0f;\n"
             "for (l=noiseIterations; l>=1.0f; l-=1.0f, f*=2.0f)\n\tres+=fabs((float) PerlinNoise_noise( &noiseParams, "
             "p*f, mtlData, noisePermOffset, noiseGradOffset ) )/f;\nif (l>0.0f) res+=l*fabs((float) PerlinNoise_noise( "
             "&noiseParams, p*f, mtlData, noisePermOffset, noiseGradOffset ))/f;\n",
             noise.levels, permOffset, gradOffset);
  } else if (noise.type == noiseRegular || (noise.type == noiseFractal && noise.levels == 1)) {
    // A fractal of exactly one level is just its first octave at f = 1, so it shares the single
    // call and needs no loop.
    f.printf("int noisePermOffset = %d;\nint noiseGradOffset = %d;\nres=(float) PerlinNoise_noise( &noiseParams, p, "
             "mtlData, noisePermOffset, noiseGradOffset );\n",
             permOffset, gradOffset);
  } else if (noise.type == noiseFractal) {
    // Same octave scheme as turbulence, but the noise keeps its sign, so octaves can cancel each
    // other.
    f.printf("float noiseIterations = %f;\nint noisePermOffset = %d;\nint noiseGradOffset = %d;\nfloat l,f = 1.0f;\n"
             "for (l=noiseIterations; l>=1.0f; l-=1.0f, f*=2.0f) res+=(float) PerlinNoise_noise( &noiseParams, p*f, "
             "mtlData, noisePermOffset, noiseGradOffset )/f;\nif (l>0.0f) res+=l*(float) PerlinNoise_noise( "
             "&noiseParams, p*f, mtlData, noisePermOffset, noiseGradOffset )/f;\n",
             noise.levels, permOffset, gradOffset);
  }
  // sramp works on [0, 1], so the noise is moved there from [-1, 1] and back: 0.2 goes in as 0.6,
  // and a result of 0.6 would come out as 0.2 again. When low is not below high the noise stays
  // uncut.
  if (noise.low < noise.high)
    f.printf("float noiseLow = %f;\nfloat noiseHigh = %f;\nfloat noiseSmooth = %f;\n"
             "res=2.0f*sramp( (res+1.0f)/2.0f, noiseLow, noiseHigh, noiseSmooth)-1.0f;\n",
             noise.low, noise.high, noise.smoothWidth);
  f.append("return res;\n");
  f.append("}\n");
}

// Has to stay in step with gradientPosition: the same doubled radius cut at 1, the same shift of
// the noise coordinates by 1, and a clamp to [0, 1] only when noise is present. Otherwise the
// real-time picture would place the colours differently.
void TexGradient::writePositionFunction(ShaderSource& f) {
  const int id = int(getPluginId(static_cast<RTTexInterface*>(this)));
  f.printf("float getFunc%d( float4 uvw, __global float *mtlData )\n{\n", id);
  f.append("float f=0.0f;\n");
  if (type == 0)
    f.append("f=uvw.y;\n");
  else
    f.append("float u=uvw.x-0.5f;\nfloat v=uvw.y-0.5f;\nf=sqrt(u*u+v*v)*2.0f;\nif (f>1.0f) f=1.0f;\n");
  if (noise.amount != 0)
    f.printf("float noiseSize = %f;\nfloat noiseAmount = %f;\nfloat noisePhase = %f;\n"
             "f+=noiseAmount * gradientNoise%d( (float4)(uvw.x*noiseSize+1.0f, uvw.y*noiseSize+1.0f, noisePhase, "
             "0.0f), mtlData );\nf=clamp(f, 0.0f, 1.0f);\n",
             noise.scale, noise.amount, noise.phase, id);
  f.append("return f;\n");
  f.append("}\n");
}

void TexGradient::writeColorFunction(ShaderSource& f) {
  const int id = int(getPluginId(static_cast<RTTexInterface*>(this)));
  f.printf("float4 getColor%d( float f, float4 color1, float4 color2, float4 color3 )\n{\n\tfloat4 c0 = "
           "(float4)(0.0f,0.0f,0.0f,0.0f);\n\tfloat4 c1 = (float4)(1.0f,1.0f,1.0f,1.0f);\n\tfloat middle = %ff;\n\tif( "
           "f < middle )\n\t{\n\t\tf *= 1.0f / middle;\n\t\tc0 = color3;\n\t\tc1 = color2;\n\t}\n",
           id, middle);
  f.append("\telse if( f>middle)\n\t{\n\t\tf = (f-middle)/(1.0f-middle);\n\t\tc0 = color2;\n\t\tc1 = color1;\n\t}\n"
           "\telse\n\t{\n\t\treturn color2;\n\t}\n\tfloat4 resColor;\n\tif( f < 1e-6f ) { resColor = c0;\n }\n\telse "
           "if( f > (1.0f-1e-6f) ) { resColor = c1;\n }\n\telse { resColor = c0*(1.0f-f) + c1*f; }\n\treturn "
           "resColor;\n}\n");
}

// Each input gets a source of its own so that the callers can place its functions and its text
// separately. The text assigns to names[i], which the caller must declare ahead of it.
void TexGradient::writeColorSources(ShaderSource subs[3], const std::string names[3], OCLData& data) {
  TextureInterface* const inputs[3] = {color1, color2, color3};
  for (int i = 0; i < 3; i++)
    getRTTexInterfaceSource(inputs[i], rtOutputColor, names[i].c_str(), rtTargetOCL, subs[i], &data);
}

void TexGradient::writeColorCode(const char* var, ShaderSource& s, OCLData& data) {
  const int id = int(getPluginId(static_cast<RTTexInterface*>(this)));
  writeFunctions(s, data);
  // The outer block keeps hitTexUV, f and the colour variables local; var is only assigned, so the
  // surrounding text must have declared it.
  s.append("{\n");
  s.append("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
  getRTTexInterfaceSource(uvwgenInterface, "hitUVW", "hitTexUV", rtTargetOCL, s, &data);
  s.printf("float f = %s( hitTexUV, mtlData );\n", named("getFunc", id).c_str());
  const std::string names[3] = {named("color1_", id), named("color2_", id), named("color3_", id)};
  ShaderSource subs[3];
  writeColorSources(subs, names, data);
  // OpenCL C has no nested functions, so those the inputs need go to the enclosing source, while
  // their statements are pasted into the body below.
  for (const ShaderSource& sub : subs) s.appendShaderSourceFunctions(sub);
  s.printf(zeroDeclarations, names[0].c_str(), names[1].c_str(), names[2].c_str());
  for (const ShaderSource& sub : subs) {
    // Own braces for each input keep its local names from clashing with the others'; the result
    // leaves through the variable declared just above.
    s.append("{\n");
    s.append(sub.getText().c_str());
    s.append("}\n");
  }
  s.printf("%s = getColor%d( f, %s, %s, %s );\n", var, id, names[0].c_str(), names[1].c_str(), names[2].c_str());
  s.append("}\n");
}

// Evaluates the whole gradient three times, at the hit and one footprint step along u and along v,
// and turns the intensity differences into a tilted normal. uvwMat is used twice: first to carry
// the ray's derivatives into uvw, then, inverted, to carry the slopes back.
void TexGradient::writeBumpCode(const char* var, ShaderSource& s, OCLData& data) {
  const int id = int(getPluginId(static_cast<RTTexInterface*>(this)));
  writeFunctions(s, data);
  const std::string names[3] = {named("color1_", id), named("color2_", id), named("color3_", id)};
  const std::string results[3] = {named("colorTex_", id), named("colorDX_", id), named("colorDY_", id)};
  s.printf(zeroDeclarations, names[0].c_str(), names[1].c_str(), names[2].c_str());
  s.printf(zeroDeclarations, results[0].c_str(), results[1].c_str(), results[2].c_str());
  s.append("Matrix43 uvwMat;\n");
  s.append("float4 hitTexUV_base = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
  // One request fills two variables, named in a single comma-separated string: the mapped position
  // first, then the matrix.
  getRTTexInterfaceSource(uvwgenInterface, "hitAndMatrixUVW", "hitTexUV_base,uvwMat", rtTargetOCL, s, &data);
  // The footprint: the box of the two mapped derivatives and the origin.
  s.append("float4 dTDdx = matPostMultVec43MtxOnly( &uvwMat, rayState->dPdx );\n"
           "float4 dTDdy = matPostMultVec43MtxOnly( &uvwMat, rayState->dPdy );\n"
           "float4 pmin = fmin( fmin( dTDdx, dTDdy ), (float4)( 0.0f, 0.0f, 0.0f, 0.0f ) );\n"
           "float4 pmax = fmax( fmax( dTDdx, dTDdy ), (float4)( 0.0f, 0.0f, 0.0f, 0.0f ) );\n"
           "float4 duvw = pmax - pmin;\n"
           "float f0, f1;\n"
           "float4 c0 = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
           "float4 c1 = (float4)(1.0f,1.0f,1.0f,1.0f);\n");
  ShaderSource subs[3];
  writeColorSources(subs, names, data);
  // The functions move over once, here, because the loop below pastes each input's text three
  // times and a function may be defined only once.
  for (ShaderSource& sub : subs) {
    s.appendShaderSourceFunctions(sub);
    sub.clearFunctions();
  }
  // The origin is part of the footprint box, so the steps are never negative: derivatives (0.02,
  // 0) and (-0.01, 0.03) span -0.01 to 0.02 in u and 0 to 0.03 in v, which makes both steps 0.03.
  const char* const moved[3] = {"float4 hitTexUV = hitTexUV_base;\n",
                                "float4 hitTexUV = hitTexUV_base+(float4)(duvw.x,0.0f,0.0f,0.0f);\n",
                                "float4 hitTexUV = hitTexUV_base+(float4)(0.0f,duvw.y,0.0f,0.0f);\n"};
  for (int k = 0; k < 3; k++) {
    s.append("{\n");
    s.append(moved[k]);
    s.printf("float f = %s( hitTexUV, mtlData );\n", named("getFunc", id).c_str());
    for (const ShaderSource& sub : subs) {
      s.append("{\n");
      s.append(sub.getText().c_str());
      s.append("}\n");
    }
    s.printf("%s = getColor%d( f, %s, %s, %s );\n", results[k].c_str(), id, names[0].c_str(), names[1].c_str(),
             names[2].c_str());
    s.append("}\n");
  }
  const char* t = results[0].c_str();
  const char* dx = results[1].c_str();
  const char* dy = results[2].c_str();
  // Intensity is the mean of the three channels. A rise from 0.40 to 0.43 over a step of 0.03 is a
  // slope of 1. For a zero step the moved sample has the same uvw, and skipping the division
  // avoids 0 times infinity.
  s.printf("float resTex = (%s.x+%s.y+%s.z) / 3.0f;\nfloat resTexDX = (%s.x+%s.y+%s.z) / 3.0f;\n"
           "float resTexDY = (%s.x+%s.y+%s.z) / 3.0f;\nresTexDX -= resTex;\nresTexDY -= resTex;\n"
           "if( duvw.x ) resTexDX *= 1.0f / duvw.x;\nif( duvw.y ) resTexDY *= 1.0f / duvw.y;\n",
           t, t, t, dx, dx, dx, dy, dy, dy);
  // After the inversion the first two columns point along u and v in the space of the ray's
  // derivatives; normalizing them drops the mapping's scale. With the hit normal as third column
  // and 1 as its weight, zero slopes give back that normal, and a rising intensity tilts the
  // result against the rise.
  s.printf("matInvertSelf43( &uvwMat );\nuvwMat.col1 = normalize( uvwMat.col1 );\n"
           "uvwMat.col2 = normalize( uvwMat.col2 );\nuvwMat.col3 = rayState->rayHitNormal;\n"
           "float4 df=(float4)( -resTexDX, -resTexDY, 1.0f, 0.0f );\n%s = matPostMultVec43MtxOnly( &uvwMat, df );\n",
           var);
}

}  // namespace TUtils
