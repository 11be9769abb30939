/*
 * Evaluates fur maps at hair roots by placing a shading point on the mesh and running the texture
 * there. Scalar maps go through floatAt and direction maps through directionAt; both take the
 * calling thread's context and let shadeRoot fill a RootShader on the stack. Without a texture,
 * mesh or context, scalars become 1 and directions the root normal. Density and thickness are then
 * scaled in opposite senses by lodTerm, so distant fur has fewer but thicker hairs.
 */
#include "geometry/hair/MeshHairMapper.h"

#include "geometry/hair/GeomHair.h"
#include "geometry/staticmesh/MapChannel.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/LobeFrame.h"

#include <cmath>

namespace TUtils {

namespace {

constexpr float unitEpsilon = 1e-12f;

// Evaluates one texture at the point shadePoint set up, after giving the
// hit the mesh's smooth surface normal there.
struct RootShader : ShadePointCallback {
  TextureFloatInterface* floatTex = nullptr;
  TextureInterface* colorTex = nullptr;
  Vector surfaceNormal;
  // These defaults are the neutral results that remain if the callback never runs: a factor of 1,
  // and a colour that decodes to the plain normal.
  float value = 1;
  Color color{0.5f, 0.5f, 1};
  bool shaded = false;
  void shade(TeskContext& ctx) override {
    // Set before the lookups below, so that a texture reading the normal sees the smooth one.
    ctx.rayresult.diffuseNormal = surfaceNormal;
    if (floatTex) value = floatTex->getTexFloat(ctx);
    if (colorTex) color = colorTex->getTexColor(ctx).color;
    shaded = true;
  }
};

// The context as a new shading point of its thread at the root (hit point R,
// normals n), the texture evaluated there; a face the mesh lacks shades nothing.
void shadeRoot(const HairRootSurface& surface, TeskContext& ctx, RootShader& shader, int f, const Vector& b,
               const Vector& R, const Vector& n) {
  // The normals may come from a different mesh than the one being shaded, so the face index is
  // checked against that mesh's own count.
  if (surface.normalMesh && f >= 0 && f < surface.normalMesh->getNumFaces())
    shader.surfaceNormal = surface.normalMatrix * surface.normalMesh->getNormal(f, b);
  surface.mesh->shadePoint(ctx, f, b, 0, rayKindCamera, 0, surface.transform, surface.normalMatrix, &shader,
                           surface.shadeData, surface.shadeInstance, &n, &R);
}

Vector unitAbove(const Vector& v) {
  const float len = v.length();
  return len > unitEpsilon ? v / len : v;
}

}  // namespace

TeskContext* MeshHairMapper::threadContext() const {
  TeskRenderer* r = plugin->getRenderer();
  ThreadManager* tm = r ? r->getSequenceData().threadManager : nullptr;
  int index = tm ? tm->getThreadIndex() : 0;
  // A thread index of -1 shares context 0, as does a renderer without a thread manager.
  if (index == -1) index = 0;
  return plugin->getContext(index);
}

float MeshHairMapper::lodTerm(const Vector& R) const {
  TeskRenderer* r = plugin->getRenderer();
  // A rate of 0 or less has no sound meaning: no level of detail.
  if (!plugin->lodEnabled || !r || !(plugin->lodRate > 0)) return 0;
  const Vector camera = r->getFrameData().cameraView.position.toVector();
  const float d = (R - camera).length();
  // Written as a negated comparison so that a NaN distance also turns level of detail off.
  if (!(d > plugin->lodStartDistance)) return 0;
  // Adding the rate makes the term start at lodRate, so the scale factors begin at 1 and there is
  // no jump at the start distance. The result is above 0 here, which leaves 0 free to mean "off".
  // With start 10, rate 5 and distance 20 the term is 15.
  return d - plugin->lodStartDistance + plugin->lodRate;
}

float MeshHairMapper::floatAt(TextureFloatInterface* tex, int f, const Vector& b, const Vector& R, const Vector& n) {
  if (!tex || !surface.mesh) return 1;
  TeskContext* ctx = threadContext();
  if (!ctx) return 1;
  RootShader shader;
  shader.floatTex = tex;
  shadeRoot(surface, *ctx, shader, f, b, R, n);
  return shader.value;
}

Vector MeshHairMapper::directionAt(TextureInterface* tex, int f, const Vector& b, const Vector& R, const Vector& n) {
  if (!tex || !surface.mesh) return n;
  TeskContext* ctx = threadContext();
  if (!ctx) return n;
  RootShader shader;
  shader.colorTex = tex;
  shadeRoot(surface, *ctx, shader, f, b, R, n);
  // directionFrame reads derivatives at the context's point, so it is skipped when no point was
  // shaded.
  if (!shader.shaded) return n;
  Vector U, V;
  directionFrame(*ctx, n, U, V);
  const Color& c = shader.color;
  // Red and green are offsets around 0.5 along the tangents, while blue scales the normal
  // directly. (0.5, 0.5, 1) gives n, and (1, 0.5, 1) gives n + 0.5 U. The result is not
  // normalised.
  return n * c.b + U * (c.r - 0.5f) + V * (c.g - 0.5f);
}

// The context must already be placed on the mesh at the root, as directionAt does through
// shadeRoot.
void MeshHairMapper::directionFrame(TeskContext& ctx, const Vector& n, Vector& U, Vector& V) const {
  if (MeshInfo* mesh = surface.mesh) {
    int index = mesh->getMapChannelIndex(plugin->mapChannel);
    // An unknown map channel falls back to the first one; a mesh without channels leaves channel
    // null and takes the frame from the normal.
    if (index < 0) index = 0;
    MapChannel* channel = index < mesh->getNumMapChannels() ? mesh->getMapChannel(index) : nullptr;
    Matrix derivs, inverse;
    if (channel) {
      channel->getDerivs(ctx, derivs, mesh);
      // The inverse's columns are the object-space moves along u and v.
      if (derivs.tryInverse(inverse)) {
        // Only the world-space direction of each move is kept, so the texture's scale does not
        // affect the hair. U and V need not be perpendicular.
        U = unitAbove(surface.transform.m * inverse.f[0]);
        V = unitAbove(surface.transform.m * inverse.f[1]);
        return;
      }
    }
  }
  // No uvw frame: one about the normal alone.
  const float s = std::sqrt(n.x * n.x + n.y * n.y);
  // U is perpendicular to n and lies in the xy plane: n = (0.6, 0, 0.8) gives s = 0.6 and U = (0,
  // -1, 0). A normal along z has s = 0 and would divide by zero, hence the other branch.
  if (s > 0) {
    U = Vector(n.y, -n.x, 0) / s;
    V = unitAbove(crossf(n, U));
  } else {
    computeTangentVectors(n, U, V);
  }
}

float MeshHairMapper::getLength(int f, const Vector& b, const Vector& R, const Vector& n) {
  return floatAt(plugin->lengthTex, f, b, R, n);
}

// The unnamed triangle vertices go unused, since the tangents come from the mesh's map channel or
// the normal.
Vector MeshHairMapper::getBendDirection(int f, const Vector& b, const Vector& R, const Vector& n, const Vector*) {
  return directionAt(plugin->bendDirectionTex, f, b, R, n);
}

Vector MeshHairMapper::getInitialDirection(int f, const Vector& b, const Vector& R, const Vector& n, const Vector*) {
  return directionAt(plugin->initialDirectionTex, f, b, R, n);
}

float MeshHairMapper::getBend(int f, const Vector& b, const Vector& R, const Vector& n) {
  return floatAt(plugin->bendTex, f, b, R, n);
}

float MeshHairMapper::getGravity(int f, const Vector& b, const Vector& R, const Vector& n) {
  return floatAt(plugin->gravityTex, f, b, R, n);
}

float MeshHairMapper::getDensity(int f, const Vector& b, const Vector& R, const Vector& n) {
  const float value = floatAt(plugin->densityTex, f, b, R, n);
  const float term = lodTerm(R);
  // Density falls with distance: rate 5 and term 15 keep a third of the mapped value.
  return term > 0 ? value * plugin->lodRate / term : value;
}

float MeshHairMapper::getThickness(int f, const Vector& b, const Vector& R, const Vector& n) {
  const float value = floatAt(plugin->thicknessTex, f, b, R, n);
  const float term = lodTerm(R);
  // This is the inverse of the density factor, so the product of the two stays unchanged: a third
  // of the hairs, each three times as thick. Change both together.
  return term > 0 ? value * term / plugin->lodRate : value;
}

}  // namespace TUtils
