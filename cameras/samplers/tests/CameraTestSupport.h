// A renderer whose frame and sequence records describe a camera, for the
// samplers' set-up, and the helpers the model tests share.
#pragma once
#include "cameras/samplers/CameraSamplers.h"
#include "platform/core/TeskRenderer.h"

#include <memory>
#include <random>

namespace cameratest {
using namespace TUtils;

// A frame of W x H pixels looking from `eye` along `view` (up `up`).
void setView(TeskFrameData& f, const Vector& eye, const Vector& view, const Vector& up, int W, int H, float fov);

// The sampler of `type` set up for the renderer's records (frameBegin).
std::unique_ptr<CameraSampler> makeSampler(TeskRenderer& r, int type, int orthographic = 0);

// The angle between two directions, radians.
double angleBetween(const Vector& a, const Vector& b);

// The distance from a point to the line of a ray.
double distanceToRay(const TraceRay& ray, const Vector& p);

}  // namespace cameratest
