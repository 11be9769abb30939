// An anti-aliasing kernel: how much an image sample contributes to a pixel.
// The image sampler considers only samples within `radius` pixels of the
// pixel's centre along each axis, and weighs each by evaluate(dx, dy) of its
// offset from that centre (in pixels). A filter settings plug-in owns the
// kernel, sets it up before sampling and hands its address to the core in
// TeskSequenceData::imageFilter; from then on the kernel is read-only, and
// the sampling threads call it concurrently without locks.
#pragma once

namespace TUtils {

class ImageFilter {
public:
  virtual ~ImageFilter() = default;
  virtual float getRadius() const { return radius; }
  // The weight of a sample at offset (dx, dy); not normalised.
  virtual float evaluate(double dx, double dy) const = 0;

  float radius = 0;  // in pixels
};

}  // namespace TUtils
