/*
 * Answers the queries a running GLSL shader makes about the hit it shades: uvw generator matrices
 * and coordinates, the hit's position and normals in camera space, position differentials and
 * texture colours. A MaterialEngine fills its callback table on construction, and the slot number
 * then decides which function runs. The value callbacks rebuild the run from the user pointer and
 * write plain floats to dest; the lookups take one argument record and end in a shared texture
 * evaluation, except for the sequence samples handed to the engine.
 */
#include "shading/materials/mtlglsl/GLSLMaterialCallbacks.h"

#include "glsl/host/engine/GLSLCallbackSupport.h"
#include "glsl/host/engine/GLSLTextureLookups.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/mtlglsl/TextureSampler.h"

#include <algorithm>
#include <cmath>

namespace TUtils::mtlglsl {

namespace {

using namespace glslcallback;

// The run's context and the material's engine, or null.
struct MaterialRun : Run {
  MaterialEngine* material = nullptr;
  // The downcast is unchecked, so callbacks built on MaterialRun belong only in the table of a
  // MaterialEngine. Test the run before calling generators() or generator(), which dereference
  // material.
  explicit MaterialRun(void* user) : Run(user) { material = static_cast<MaterialEngine*>(engine); }
  int generators() const { return int(material->uvwTable.size()); }
  UVWGenInterface* generator(int i) const {
    return i >= 0 && i < generators() ? material->uvwTable[size_t(i)] : nullptr;
  }
  // Generator i's uvw transform; identity for a missing generator or one
  // without an answer at the point.
  Transform transformOf(int i) const {
    UVWGenInterface* g = generator(i);
    if (!g) return Transform::identity();
    // Starts true, so a generator that leaves the flag alone counts as having answered.
    bool valid = true;
    const Transform t = g->getUVWTransform(*rc, &valid);
    return valid ? t : Transform::identity();
  }
};

// --- uvw generator matrices (slots 26-29): [M t; 0 0 0 1], its inverse and their transposes ---
void writeAffine(uint8_t* out, const Transform& t, bool transposed) {
  float m[16];
  // The offset goes last, in m[12] to m[14]; transposing moves it to m[3], m[7] and m[11].
  for (int c = 0; c < 3; ++c) writeVec4(m + 4 * c, t.m[c], 0);
  writeVec4(m + 12, t.offs, 1);
  if (transposed) transpose4(m);
  std::memcpy(out, m, sizeof m);
}
Transform inverseOf(const Transform& t) {
  Matrix inverse;
  if (!t.m.tryInverse(inverse)) return Transform::identity();  // a singular generator has no inverse
  // Solves y = M x + t for x. With scale 2 and offset 4, 3 maps to 10; the inverse has scale 0.5
  // and offset -2 and maps 10 back to 3.
  return {inverse, -(inverse * t.offs)};
}
template <bool Inverse, bool Transposed>
void generatorMatrices(void* dest, int32_t count, int32_t index, void* user) {
  MaterialRun run(user);
  if (!run) return;
  // The whole array is one matrix per generator; a single element past the
  // table is an identity.
  const int n = index == -1 ? std::min(int(count), run.generators()) : int(count);
  // With index -1, a count of 8 and 3 generators, n is 3. An element is 16 floats, hence 64 bytes.
  writeArray(dest, n, index, 64, [&](uint8_t* out, int i) {
    const Transform t = run.transformOf(i);
    writeAffine(out, Inverse ? inverseOf(t) : t, Transposed);
  });
}

// --- the light-source record (slot 31) ---
void lightSourceRecord(void* dest, int32_t, int32_t, void*) {
  float v[4 * 5 + 3 + 6] = {};
  // Sets the fourth component of the first four vectors to 1; the other floats of the 29 stay 0,
  // whatever the hit.
  for (int i = 0; i < 4; ++i) v[4 * i + 3] = 1;
  std::memcpy(dest, v, sizeof v);
}

// --- uvw coordinates (slot 45) ---
void uvwCoordinates(void* dest, int32_t count, int32_t index, void* user) {
  MaterialRun run(user);
  if (!run) return;
  const auto uvwOf = [&](uint8_t* out, int i) {
    UVWGenInterface* g = run.generator(i);
    // A missing generator starts as invalid and so yields zeros, as does one that clears the flag.
    bool valid = g != nullptr;
    const Vector uvw = g ? g->getUVW(*run.rc, &valid) : Vector(0, 0, 0);
    writeVec4(out, valid ? uvw : Vector(0, 0, 0), 0);
  };
  const int n = index == -1 ? std::min(int(count), run.generators()) : int(count);
  writeArray(dest, n, index, 16, uvwOf);
}

// --- the hit in camera space (slots 63, 64, 72) ---
void hitPosition(void* dest, int32_t, int32_t, void* user) {
  Run run(user);
  if (run) writeVec3(dest, transformPoint(run.engine->worldToCamera, run.rc->rayresult.hitPoint));
}
template <bool Geometric>
void hitNormal(void* dest, int32_t, int32_t, void* user) {
  Run run(user);
  if (!run) return;
  const Vector& n = Geometric ? run.rc->rayresult.gnormal : run.rc->rayresult.normal;
  writeVec3(dest, normalizedIfLong(rotate(run.engine->worldToCamera, n)));
}

// --- the surface's u and v directions from generator 0 (slots 65, 66) ---
template <int Axis>
void surfaceDirection(void* dest, int32_t, int32_t, void* user) {
  MaterialRun run(user);
  if (!run) return;
  const Matrix m = run.transformOf(0).m;
  Matrix inverse;
  // Here a singular matrix gives a zero vector, not the identity that inverseOf falls back to.
  if (m.determinant() == 0 || !m.tryInverse(inverse)) return writeVec3(dest, Vector(0, 0, 0));
  // Entry Axis of the inverse is the direction in which that uvw coordinate grows while the other
  // two stand still.
  writeVec3(dest, normalizedIfLong(rotate(run.engine->worldToCamera, inverse[Axis])));
}

// --- position differentials per generator (slots 73, 74) ---
template <bool Second>
void generatorDifferential(void* dest, int32_t count, int32_t index, void* user) {
  MaterialRun run(user);
  if (!run) return;
  const Vector& d = Second ? run.rc->rayresult.dPdy : run.rc->rayresult.dPdx;
  writeArray(dest, count, index, 12, [&](uint8_t* out, int i) {
    // A difference of two points has no offset, so only the matrix part applies. The count is not
    // cut to the table: elements past it get the unchanged differential.
    const Matrix m = run.generator(i) ? run.transformOf(i).m : Matrix::identity();
    writeVec3(out, m * d);
  });
}

// --- texture lookups (slots 50-53) ---
constexpr uint32_t kRandomSampleDimension = 3;

TextureInterface* textureOf(const shadervm::TextureLookupArgs* a) {
  return static_cast<TextureInterface*>(samplerTexture(a->sampler, a->userData));
}
void writeTexture(shadervm::TextureLookupArgs* a, float u, float v) {
  MaterialRun run(a->userData);
  TextureInterface* texture = textureOf(a);
  // Coordinates the shader made up (NaN, infinities) read nothing.
  if (!run || !texture || !std::isfinite(u) || !std::isfinite(v)) {
    // The output is filled even without a run or texture, whereas the value callbacks leave dest
    // untouched when there is no run.
    std::memcpy(a->out, kBlackOpaque, sizeof kBlackOpaque);
    return;
  }
  const AColor c = evaluateTextureAt(*texture, *run.rc, u, v);
  const float rgba[4] = {c.color.r, c.color.g, c.color.b, c.alpha};
  std::memcpy(a->out, rgba, sizeof rgba);
}
void plainLookup(shadervm::TextureLookupArgs* a) {  // slot 50
  if (a->kind == kRandomSampleDimension) return textureLookup(a);  // the engine's sequence samples
  const float* c = static_cast<const float*>(a->coordinates);
  // A one-coordinate lookup must not read c[1], so v is 0.
  writeTexture(a, c[0], a->kind == 1 ? 0.0f : c[1]);
}
void projectiveLookup(shadervm::TextureLookupArgs* a) {  // slot 51
  const float* c = static_cast<const float*>(a->coordinates);
  // The divisor is the last coordinate: (2, 4, 2) of kind 3 reads at (1, 2). A zero divisor gives
  // infinities or NaN, which writeTexture answers with kBlackOpaque.
  const float q = a->kind == 3 ? c[2] : a->kind == 4 ? c[3] : 1.0f;
  writeTexture(a, c[0] / q, c[1] / q);
}
void cubeLookup(shadervm::TextureLookupArgs* a) {  // slot 53
  const Point3 uv = cubeMapUVW(static_cast<const float*>(a->coordinates));
  writeTexture(a, uv.x, uv.y);
}
void zeroLookup(shadervm::TextureSizeArgs* a) {  // slot 52
  if (!a || !a->out) return;
  const float zero[4] = {0, 0, 0, 0};
  std::memcpy(a->out, zero, sizeof zero);
}

}  // namespace

MaterialEngine::MaterialEngine() { fillMaterialCallbacks(callbacks); }

void fillMaterialCallbacks(shadervm::CallbackTable& t) {
  // One slot type holds functions of different signatures, so a function must stand in a slot
  // whose caller passes its arguments. Slots not assigned here keep what the table held.
  CallbackFn* s = t.slots;
  s[26] = fn(&generatorMatrices<false, false>);
  s[27] = fn(&generatorMatrices<true, false>);
  s[28] = fn(&generatorMatrices<false, true>);
  s[29] = fn(&generatorMatrices<true, true>);
  s[31] = fn(&lightSourceRecord);
  s[45] = fn(&uvwCoordinates);
  s[50] = fn(&plainLookup);
  s[51] = fn(&projectiveLookup);
  s[52] = fn(&zeroLookup);
  s[53] = fn(&cubeLookup);
  s[63] = fn(&hitPosition);
  s[64] = fn(&hitNormal<false>);
  s[65] = fn(&surfaceDirection<0>);
  s[66] = fn(&surfaceDirection<1>);
  s[72] = fn(&hitNormal<true>);
  s[73] = fn(&generatorDifferential<false>);
  s[74] = fn(&generatorDifferential<true>);
}

}  // namespace TUtils::mtlglsl
