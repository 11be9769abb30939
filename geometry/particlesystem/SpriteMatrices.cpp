// The camera-dependent sprite matrices of GeomParticleSystem.
#include "geometry/particlesystem/GeomParticleSystem.h"
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskRenderer.h"

#include <cmath>

namespace TUtils {

namespace {

// Half sizes and the twist's sine and cosine; a particle's own value
// replaces the global one.
struct SpriteShape {
  float hx, hy, s, c;
};

SpriteShape spriteShape(const ParticleRenderParams& params, const SpriteValues& own) {
  SpriteShape shape;
  shape.hx = (own.scaleX ? *own.scaleX : params.sprite_size_x) * 0.5f;
  shape.hy = (own.scaleY ? *own.scaleY : params.sprite_size_y) * 0.5f;
  const float twist = own.rotate ? *own.rotate : params.sprite_twist;
  const float theta = ((0.0f - twist) / 180.0f) * 3.1415927f;
  shape.s = std::sin(theta);
  shape.c = std::cos(theta);
  return shape;
}

// The twisted, sized rows on the axes x, y and z.
SpriteMatrix onAxes(const SpriteShape& k, const Vector& x, const Vector& y, const Vector& z) {
  return {{(x * k.c - y * k.s) * k.hx, (x * k.s + y * k.c) * k.hy, z}};
}

Vector crossInDouble(const Vector& a, const Vector& b) {
  return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                float(double(a.x) * b.y - double(a.y) * b.x));
}

// v / |v|, or `fallback` for a vector without length.
Vector unitOr(const Vector& v, const Vector& fallback) {
  const float len = v.length();
  return len > 0 && std::isfinite(len) ? v / len : fallback;
}

}  // namespace

Vector GeomParticleSystem::mapCameraDir(const Vector& d, double relTime) const {
  TeskCameraSampler* sampler = renderer ? renderer->getSequenceData().cameraSampler : nullptr;
  return sampler ? sampler->transformDir(d, relTime) : d;
}

void GeomParticleSystem::getCameraBasis(double relTime, Vector basis[3]) const {
  const Matrix m = renderer ? renderer->getFrameData().camToWorld.m : Matrix::identity();
  for (int i = 0; i < 3; i++) basis[i] = mapCameraDir(m[i], relTime);
}

SpriteMatrix GeomParticleSystem::getSpriteToCameraMatrix(const ParticleRenderParams& params, const Vector& p,
                                                         const SpriteValues& own, double relTime) const {
  const TeskFrameData* frame = renderer ? &renderer->getFrameData() : nullptr;
  const Matrix cam = frame ? frame->camToWorld.m : Matrix::identity();
  const TracePoint o = frame ? frame->camToWorld.offs : TracePoint();
  const TracePoint w = frame ? frame->pointOffset : TracePoint();
  const Vector d(float(o.x - (double(p.x) - w.x)), float(o.y - (double(p.y) - w.y)),
                 float(o.z - (double(p.z) - w.z)));
  // A particle at the camera, or straight above or below it, keeps the
  // camera's own axes where the construction has no direction.
  const Vector z = unitOr(d, cam[2]);
  const Vector x = unitOr(crossInDouble(cam[1], z), cam[0]);
  const Vector y = unitOr(crossInDouble(z, x), cam[1]);
  return onAxes(spriteShape(params, own), mapCameraDir(x, relTime), mapCameraDir(y, relTime),
                mapCameraDir(z, relTime));
}

SpriteMatrix GeomParticleSystem::getSpriteLocalMatrix(const ParticleRenderParams& params, const SpriteValues& own) {
  return onAxes(spriteShape(params, own), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
}

SpriteMatrix GeomParticleSystem::getSpriteOnBasis(const ParticleRenderParams& params, const SpriteValues& own,
                                                  const Vector basis[3]) {
  return onAxes(spriteShape(params, own), basis[0], basis[1], basis[2]);
}

}  // namespace TUtils
