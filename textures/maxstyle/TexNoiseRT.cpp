// The real-time part of TexNoiseMax: OpenCL that evaluates the noise in a
// function written once per source ("getNoise<id>", over the noise tables
// in the data block) and blends the colours by it, or its bump; the bitmap
// bake for material descriptions.
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"
#include "textures/maxstyle/TexNoise.h"

#include <cstring>
#include <memory>
#include <string>

namespace TUtils {

namespace {

constexpr const char* noiseInclude = "noise.cl";
constexpr const char* permArray = "noise_perm";
constexpr const char* gradArray = "noise_grad";
constexpr int permCount = PerlinNoise::tableSize;
constexpr int gradCount = 3 * PerlinNoise::tableSize;

// The calls in the colour and bump code print this same pattern by hand, so a change here has to
// be made there too.
std::string noiseFunctionName(int id) { return "getNoise" + std::to_string(id); }

}  // namespace

// The caller provides room for permCount and gradCount floats. Gradients are packed without
// padding: entry 5 fills floats 15, 16 and 17.
void makeNoiseTableFloats(float* perm, float* grad) {
  const auto tables = std::make_unique<PerlinNoise>();
  for (int i = 0; i < PerlinNoise::tableSize; i++) {
    perm[i] = float(tables->permutation[i]);
    grad[3 * i] = tables->gradients[i].x;
    grad[3 * i + 1] = tables->gradients[i].y;
    grad[3 * i + 2] = tables->gradients[i].z;
  }
}

NoiseTableOffsets uploadNoiseTables(OCLData& data) {
  NoiseTableOffsets o;
  o.perm = data.getFloatArrayOffset(permArray);
  o.grad = data.getFloatArrayOffset(gradArray);
  // An offset of -1 means the array is absent. The offsets returned here are printed into the
  // OpenCL text as numbers, so that text belongs with this data block.
  if (o.perm == -1 || o.grad == -1) {
    const auto perm = std::make_unique<float[]>(permCount);
    const auto grad = std::make_unique<float[]>(gradCount);
    makeNoiseTableFloats(perm.get(), grad.get());
    o.perm = data.addFloatArray(permArray, perm.get(), permCount);
    o.grad = data.addFloatArray(gradArray, grad.get(), gradCount);
  }
  return o;
}

// Returns 1 when the noise wrote its own code and 0 when it has none for the request. The material
// description is tested before the data block because it is handed to MappedTexture even when data
// is null.
int TexNoise::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                            OCLData* data) {
  if (!varName || !output) return 0;
  const bool color = std::strcmp(output, rtOutputColor) == 0;
  if (color && isRTTarget(target, rtTargetMaterialDescriptor))
    return MappedTexture::writeRTSource(output, varName, target, source, data);
  // The OpenCL text needs the data block for its tables.
  if (!data) return 0;
  if (color) {
    writeColorCode(varName, target, source, *data);
    return 1;
  }
  if (std::strcmp(output, rtOutputBump) == 0) {
    writeBumpCode(varName, source, *data);
    return 1;
  }
  return 0;
}

// In "%ff" the second f is OpenCL's float suffix, so 1.0 is written as 1.000000f. The thirteen
// arguments must match the format in order and type; 1.0, 0.5 and 0.0 are fixed here and do not
// come from the params.
void writeNoiseParamsSet(ShaderSource& s, const NoiseParams& n) {
  s.printf("NoiseParams noiseParams;\nNoiseParams_set(\n&noiseParams,\n%ff,%ff,%ff,%ff,%ff,\n%d,%d,\n%ff,%ff,%ff,\n%d,\n"
           "%ff,%ff\n);\n",
           n.gainDivisor, n.gainMultiplier, n.lacunarity, n.frequency, n.outputFactor1, n.octaveCount, n.type, n.coordinateScale, n.outputFactor2, 1.0, n.absolute, 0.5, 0.0);
}

// Writes statements in the order they depend on each other: the mapped position, the noise
// parameters, the call of the noise function, the two input colours and last the blend. The result
// is assigned to var without declaring it, so the surrounding text must already have done so.
void TexNoise::writeColorCode(const char* var, const char* target, ShaderSource& s, OCLData& data) {
  // The id must be taken the same way as in writeNoiseFunction, because the call below finds the
  // function by it. It also keeps the colour names of two noise textures apart in one source.
  const int id = int(getPluginId(static_cast<RTTexInterface*>(this)));
  // The text uses NoiseParams, NoiseParams_set and the noise functions without defining them, so
  // it depends on this include.
  data.addIncludeFile(noiseInclude);
  s.append("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
  // hitTexUV starts at zero, so the look-up falls on the origin if the mapping writes no code.
  getRTTexInterfaceSource(uvwgenInterface, "hitUVW", "hitTexUV", target, s, &data);
  writeNoiseParamsSet(s, blendNoise);
  writeNoiseFunction(s, data);
  s.printf("float res = getNoise%d( &noiseParams, hitTexUV, mtlData );\n", id);
  s.append("float4 resAColor = (float4)(res,res,res,1.0f);\nfloat blend = res;\n");
  const std::string c1 = "color1_" + std::to_string(id), c2 = "color2_" + std::to_string(id);
  // Opaque black and white stand as the colours unless the input code below assigns others.
  s.printf("float4 %s = (float4)(0.0f, 0.0f, 0.0f, 1.0f), %s = (float4)(1.0f, 1.0f, 1.0f, 1.0f);\n", c1.c_str(),
           c2.c_str());
  const std::pair<TextureInterface*, const std::string*> inputs[] = {{colors.color1, &c1}, {colors.color2, &c2}};
  for (const auto& [input, name] : inputs) writeRTColorInputCode(*this, input, name->c_str(), s, &data);
  // Within 1e-6 of either end one colour is taken whole and the other is not multiplied in.
  // Elsewhere a blend of 0.25 gives 0.75 of the first and 0.25 of the second. One of the three
  // branches always runs, so the grey first put in resAColor is replaced.
  s.printf("if( fabs(blend)<1e-6f ) {\n\tresAColor = %s; }\nelse if( blend>(1.0f-1e-6f) ) {\n\tresAColor = %s; }\n"
           "else {\n\tresAColor = %s*(1.0f-blend)+%s*blend; }\n",
           c1.c_str(), c2.c_str(), c1.c_str(), c2.c_str());
  s.printf("%s = resAColor;\n", var);
}

// Takes the noise at the hit and at one step along each uvw axis, and divides the differences by
// the steps; a zero step skips its division and leaves the slope at 0. The slopes are multiplied
// by the size as in getBlendGradient, while 1/size times size adds 1 along the third axis: at size
// 2 a z slope of 0.2 gives (0.2 + 0.5) * 2 = 1.4.
void TexNoise::writeBumpCode(const char* var, ShaderSource& s, OCLData& data) {
  const int id = int(getPluginId(static_cast<RTTexInterface*>(this)));
  data.addIncludeFile(noiseInclude);
  s.append("Matrix43 uvwMat;\n");
  s.append("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
  // Besides the position the mapping fills uvwMat. The text below uses it forwards for the
  // footprint first and only then inverts it to carry the slopes back, so those two steps cannot
  // be swapped.
  getRTTexInterfaceSource(uvwgenInterface, "hitAndMatrixUVW", "hitTexUV,uvwMat", rtTargetOCL, s, &data);
  writeNoiseParamsSet(s, blendNoise);
  writeNoiseFunction(s, data);
  // The footprint is the box of the mapped origin and the two mapped
  // position derivatives; the slopes are taken over it.
  s.printf("float4 dTDdx = matPostMultVec43( &uvwMat, rayState->dPdx );\n"
           "float4 dTDdy = matPostMultVec43( &uvwMat, rayState->dPdy );\n"
           "float4 pmin = fmin( fmin( dTDdx, dTDdy ), uvwMat.offset );\n"
           "float4 pmax = fmax( fmax( dTDdx, dTDdy ), uvwMat.offset );\n"
           "float4 duvw = pmax - pmin;\n"
           "float resTex = getNoise%d( &noiseParams, hitTexUV, mtlData );\n"
           "float resTexDX = getNoise%d( &noiseParams, hitTexUV+(float4)( duvw.x, 0.0f, 0.0f, 0.0f ), mtlData ) - resTex;\n"
           "float resTexDY = getNoise%d( &noiseParams, hitTexUV+(float4)( 0.0f, duvw.y, 0.0f, 0.0f ), mtlData ) - resTex;\n"
           "float resTexDZ = getNoise%d( &noiseParams, hitTexUV+(float4)( 0.0f, 0.0f, duvw.z, 0.0f ), mtlData ) - resTex;\n"
           "if( duvw.x ) resTexDX *= 1.0f / duvw.x;\n"
           "if( duvw.y ) resTexDY *= 1.0f / duvw.y;\n"
           "if( duvw.z ) resTexDZ *= 1.0f / duvw.z;\n"
           "matInvertSelf43( &uvwMat );\n"
           "uvwMat.col1 = normalize( uvwMat.col1 );\n"
           "uvwMat.col2 = normalize( uvwMat.col2 );\n"
           "uvwMat.col3 = rayState->rayHitNormal;\n"
           "float4 bumpVec%d = matPostMultVec43MtxOnly( &uvwMat, (float4)( resTexDX, resTexDY, resTexDZ+(1.0f/%ff), "
           "0.0f ) * %ff );\n%s = bumpVec%d;\n",
           id, id, id, id, id, frameSize, frameSize, var, id);
}

// Prints the current settings into the function as constants, so changing one takes a newly
// written source. frameSize and averageValue are among them and hold the frame's values only after
// frameBegin.
void TexNoise::writeNoiseFunction(ShaderSource& source, OCLData& data) {
  const NoiseTableOffsets o = uploadNoiseTables(data);
  const int id = int(getPluginId(static_cast<RTTexInterface*>(this)));
  const std::string name = noiseFunctionName(id);
  // The colour and the bump code may both ask for the function in one source, and OpenCL C does
  // not allow a second definition. The tables are already in the data block by then.
  if (source.findFunctionIndex(name.c_str()) != -1) return;
  // The body is gathered in a source of its own and added as a function, which keeps it out of the
  // statements the caller is writing.
  ShaderSource f;
  f.printf("float getNoise%d( NoiseParams *noiseParams, float4 uvw, __global float *mtlData )\n{\n", id);
  // The text repeats getBlend's unfiltered path. Its limit 1 - 4 is the -3 of fadeStart, below
  // which the mean is returned.
  f.printf("float4 p = uvw * (1.0f / %ff);\nfloat levels=%ff;\nfloat smWidth=0.0f;\nfloat phase=%f;\nint filter = 0;\n"
           "if (levels<(1.0f-4.0f)) { return %ff; }\n",
           frameSize, iterations, phase, averageValue);
  // The block opened here is closed by the final append, after the type's code and the thresholds.
  // res starts at 0 and keeps that value for a type that none of the branches knows.
  f.append("else\n{\nfloat lev=levels;\nif (lev<1.0f) lev=1.0f;\nfloat res=0.0f;\n");
  if (type == typeTurbulence) {
    // The table offsets appear twice because the loop over whole octaves and the fractional octave
    // after it each make their own noise call.
    f.printf("\t\tfloat sum=0.0f;\n\t\tfloat f=1.0f;\n\t\tfloat ml=%f;\n\t\tfloat l;\n\t\tfor (l=lev; l>=1.0f; l-=1.0f, "
             "ml-=1.0f, f*=2.0f) sum+=fabs(noise4(noiseParams, p*f, phase, mtlData, %d, %d))/f;\n\t\tif (l>0.0f) "
             "sum+=l*fabs(noise4( noiseParams, p*f, phase, mtlData, %d, %d))/f;\n\t\tres=sum;\n",
             iterations, o.perm, o.grad, o.perm, o.grad);
  } else if (type == typeRegular) {
    f.printf("float start=floor(phase);\nfloat end=start+1.0f;\nfloat f=phase-start;\nfloat n0=(float) "
             "PerlinNoise_noise(noiseParams, p+start*(float4)(9.0f, 17.0f, 51.0f, 0.0f), mtlData, %d, %d );\nfloat "
             "n1=(float) PerlinNoise_noise(noiseParams, p+end*(float4)(51.0f, 23.0f, 7.0f, 0.0f), mtlData, %d, %d "
             ");\nres = n0*(1.0f-f)+n1*f;\nres=0.5f+res*0.5f;\n",
             o.perm, o.grad, o.perm, o.grad);
  } else if (type == typeFractal) {
    // Same sum as the turbulence but signed, so it is moved from around 0 to around 0.5. With 2.5
    // iterations the octaves weigh 1, 0.5 and 0.125.
    f.printf("\t\tfloat sum=0.0f;\n\t\tfloat f=1.0f;\n\t\tfloat l;\n\t\tfor (l=lev; l >= 1.0f; l-=1.0f, f*=2.0f) "
             "sum+=noise4(noiseParams, p*f,phase, mtlData, %d, %d)/f;\n\t\tif (l>0.0f) sum+=l*noise4( noiseParams, "
             "p*f, phase, mtlData, %d, %d)/f;\n\t\tres=0.5f*(sum+1.0f);\n",
             o.perm, o.grad, o.perm, o.grad);
  }
  // The else branches belong to the inner if, so with low not below high the whole chain is
  // skipped and res is only clamped. The seven numbers follow the order of the text: the
  // comparison, the two tests, then (res - low) / (high - low).
  f.printf("if (%f<%f)\n\tif (res<%f) res = 0.0f;\n\telse if (res>%f) res  = 1.0f;\n\telse res = (res-%f)/(%f-%f);\n"
           "res = clamp(res, 0.0f, 1.0f);\nreturn res;\n",
           low, high, low, high, low, high, low);
  f.append("}\n}\n");
  source.addFunction(name.c_str(), f);
}

}  // namespace TUtils
