// EnvironmentFogVolume: the medium of an EnvironmentFog. For each ray segment
// the core hands it (the context's ray origin to its hit point) it decides
// whether the ray is fogged at all (the affect_* switches), clips the
// segment by the height plane or cuts it into the stretches inside the
// fog's gizmos, shades each stretch and composites them front to back into
// the context's volresult; render channel 100 receives the fog colour.
//
// Ownership: reads the plug-in's FogParams, owns nothing. Threads: shades on
// all render threads at once; every call keeps its state on the stack.
#pragma once
#include "framework/base/Vector.h"
#include "framework/base/Table.h"
#include "platform/core/TeskVolume.h"

namespace TUtils {
class LightInterface;
class TeskContext;
class TeskShadeData;
class TextureInterface;
}

namespace TeskEnvFog {

using namespace TUtils;
struct FogParams;
class FogShadeData;
class EnvFogGizmoInterface;

// The render channel that receives the fog's colour.
constexpr int fogRenderChannel = 100;

class EnvironmentFogVolume : public TeskVolume {
public:
  // owner: the core object the volume was made for, or null for the
  // plug-in's own member volume.
  EnvironmentFogVolume(const FogParams* params, void* owner) : params(params), owner(owner) {}
  int shadeVolume(TeskContext& context) override;
  float getIOR(const TeskContext& context) override { return 1.0f; }
  // The larger of the fog colour's and the scaled emission's largest component.
  float getMaxFogColor(const TeskContext& context) override;

  // Whether the fog leaves the context's ray alone (the affect_* switches).
  bool ignoresRay(const TeskContext& context) const;
  // One homogeneous stretch a-b: its colour (emission and, when the ray
  // may scatter, the light scattered towards it) and transparency. Its fog
  // points are lit by the lights shadeData lists (null: every light).
  void shadeHomogeneous(TeskContext& context, const Vector& a, const Vector& b, Color& color, Color& transparency,
                        TeskShadeData* shadeData) const;
  // Whether light scatters in the fog towards the context's ray.
  bool scatters(const TeskContext& context) const;
  // One textured stretch a-b (FogMarch.cpp): marched in steps of step_size
  // on the grid of gridOrigin with subdivs above 1, else one free-path
  // sample that leaves the ray fully clear or fully opaque; a GI bounce
  // (GI depth above 0, not a caustics ray) with simplify_gi on is marched
  // in one step instead.
  void shadeSegment(TeskContext& context, const Vector& gridOrigin, const Vector& a, const Vector& b, Color& color,
                    Color& transparency, TeskShadeData* shadeData) const;
  // Whether the fog is shaded as textured (any texture, or a fade radius).
  bool textured() const;

  // What lights the fog in front of the context's hit (light_mode with the
  // hit object's lights); `local` holds a table made for it.
  TeskShadeData* environmentLights(TeskContext& context, FogShadeData& local) const;
  // What lights the fog inside `gizmo` (light_mode with the gizmo's lights).
  TeskShadeData* gizmoLights(EnvFogGizmoInterface* gizmo, FogShadeData& local) const;

private:
  // The stretches of s-e inside the gizmos, shaded and composited.
  void shadeGizmos(TeskContext& context, const Vector& s, const Vector& e, Color& color,
                   Color& transparency) const;

  void moveHit(TeskContext& c, const Vector& p) const;
  // The density at p (texture, else 1) with the fade weight applied;
  // s-e is the segment whose ends the radius fade measures from.
  float densityAt(TeskContext& c, const Vector& p, const Vector& s, const Vector& e) const;
  float fadeWeight(TeskContext& c, const Vector& p, const Vector& s, const Vector& e) const;
  Color emissionAt(TeskContext& c, const Vector& p) const;
  Color colorAt(TeskContext& c, const Vector& p) const;
  // The transmittance up to where the free path of threshold ends (point,
  // found), or over the whole searched length.
  float findScatterPoint(TeskContext& c, const Vector& a, const Vector& b, float jitter, float threshold,
                         Vector& point, bool& found) const;
  // c: the calling context (its ray's kind); at: the context carrying the
  // fog points (FogPoints), where textures and lights are evaluated.
  void shadeSingleSample(TeskContext& c, TeskContext& at, const Vector& a, const Vector& b, Color& color,
                         Color& transparency, TeskShadeData* shadeData) const;
  // The march from a towards b (at most max_steps steps of step_size), on
  // the grid of gridOrigin, or `simplified` in one step over the piece.
  void march(TeskContext& c, TeskContext& at, const Vector& gridOrigin, const Vector& a, Vector b, Color& color,
             Color& tacc, TeskShadeData* shadeData, bool simplified) const;
  // `tex` averaged over the cell [c0, c1] of a-b cut into subSamples
  // sub-cells (each sampled at `jitter` within it), times `weight`, by the
  // length each covers; `fallback` without a texture or a weight.
  Color averageColor(TeskContext& c, TextureInterface* tex, const Vector& a, const Vector& b, float c0, float c1,
                     int subSamples, float jitter, const Color& fallback, float weight) const;
  // The table an object or gizmo lights the fog with, combined with the
  // fog's own as light_mode asks, carried by `local`.
  TeskShadeData* carry(Table<LightInterface*>* object, FogShadeData& local) const;

  const FogParams* params;
  void* owner;
};

}  // namespace TeskEnvFog
