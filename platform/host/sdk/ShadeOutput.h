// What a material's Shade leaves at a shading point: colour, transparency,
// index of refraction and the G-buffer id. Owned by its ShadeContext (one
// per shading call, one thread).
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/HostTypes.h"

class ShadeOutput {
public:
  // Black, opaque, IOR 1, G-buffer id 0.
  void Reset() {
    flags = 0;
    c = Color(0.0f, 0.0f, 0.0f);
    t = Color(0.0f, 0.0f, 0.0f);
    ior = 1.0f;
    gbufId = 0;
  }
  ULONG flags = 0;
  Color c;  // shaded colour
  Color t;  // transparency (0: opaque)
  float ior = 1.0f;
  int gbufId = 0;
};
