// The HairMapper of fur on a compiled mesh: each lookup with a texture
// places the calling render thread's context of the GeomHair plug-in on the
// mesh at the root (a new shading point of that thread) and evaluates the
// plug-in's texture there; density and thickness also take the distance
// level of detail. The fur primitive of a time sample owns one.
//
// Ownership: borrows the plug-in and the surface's mesh data, which outlive
// it (a frame). Threads: any render thread, no lock; a thread uses only its
// own context, and a thread without one (an index past the plug-in's
// contexts) evaluates no map.
#pragma once
#include "framework/base/Matrix.h"
#include "geometry/hair/HairMapper.h"

class PluginBase;

namespace TUtils {

class GeomHairPlugin;
class MeshInfo;
class TeskContext;
class TeskShadeInstance;
class TextureFloatInterface;
class TextureInterface;

// Where the roots lie: the mesh data and transform of the fur's time sample
// k, the smooth normals of sample 0 and its normal matrix, and the shade data
// and shade instance the lookups present to the textures (null: the mesh's
// own placement answers for the point).
struct HairRootSurface {
  MeshInfo* mesh = nullptr;
  TraceTransform transform{Transform::identity()};
  MeshInfo* normalMesh = nullptr;
  Matrix normalMatrix = Matrix::identity();
  PluginBase* shadeData = nullptr;
  TeskShadeInstance* shadeInstance = nullptr;
};

class MeshHairMapper : public HairMapper {
public:
  MeshHairMapper(const GeomHairPlugin* plugin, const HairRootSurface& surface) : plugin(plugin), surface(surface) {}

  float getLength(int f, const Vector& b, const Vector& R, const Vector& n) override;
  Vector getBendDirection(int f, const Vector& b, const Vector& R, const Vector& n, const Vector vertices[3]) override;
  Vector getInitialDirection(int f, const Vector& b, const Vector& R, const Vector& n,
                             const Vector vertices[3]) override;
  float getBend(int f, const Vector& b, const Vector& R, const Vector& n) override;
  float getGravity(int f, const Vector& b, const Vector& R, const Vector& n) override;
  float getDensity(int f, const Vector& b, const Vector& R, const Vector& n) override;
  float getThickness(int f, const Vector& b, const Vector& R, const Vector& n) override;

  // The tangents (U, V) of the direction maps at the context's point, from
  // the map channel's uvw derivatives, else from the normal n alone.
  void directionFrame(TeskContext& ctx, const Vector& n, Vector& U, Vector& V) const;

private:
  float floatAt(TextureFloatInterface* tex, int f, const Vector& b, const Vector& R, const Vector& n);
  Vector directionAt(TextureInterface* tex, int f, const Vector& b, const Vector& R, const Vector& n);
  // The calling thread's context, or null.
  TeskContext* threadContext() const;
  // The level-of-detail distance term d - start + rate, or 0 when it does not apply.
  float lodTerm(const Vector& R) const;

  const GeomHairPlugin* plugin;
  HairRootSurface surface;
};

}  // namespace TUtils
