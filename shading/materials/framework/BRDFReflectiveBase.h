// The reflective layer of the glossy BRDF plug-ins, on SimpleBSDF<B>: the
// parameters of a reflecting surface (colour and transparency with their
// textures, cutoff, back-side handling, reflection tracing and its depth,
// the exit colour, the dim distance), one member each, and the frame's
// switches of the renderer that the set-up reads. The glossy layers above
// it (BRDFGlossyReflectiveBase.h) register the parameters in one chain.
//
// Threads: the members are written at frameBegin (nothing shades) and read
// unchanged by initBSDF on every render thread.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSurfaceProperties.h"
#include "platform/core/TeskTexture.h"
#include "shading/brdflib/MaterialFrameSwitches.h"
#include "shading/materials/framework/MultipliedTexture.h"
#include "shading/materials/framework/SceneValueCheck.h"
#include "shading/materials/framework/SimpleBSDF.h"

#include <cmath>

namespace TUtils {

class TextureInterface;

// What the set-up reads of the renderer's sequence data, taken at frameBegin.
using GlossyFrameSwitches = MaterialFrameSwitches;

// The reflective layer's part of a BSDF at a shading point (reflectiveAt).
struct ReflectiveInputs {
  Color reflection;    // textured (constant on shadow rays), linear, times 1 - transparency, caustics applied
  Color transparency;  // textured, clamped to [0, 1]
  Color exit;          // reflect_exit_color at the point, or black
  int maxDepth = 0;    // trace_depth, or the renderer's
  // The depth is reached, reflections are off, a back-side hit without
  // back_side, or a GI ray without reflective caustics.
  bool noReflection = false;
};

template <class B>
class BRDFReflectiveBase : public SimpleBSDF<B> {
public:
  BRDFReflectiveBase(TeskPluginDesc* desc, const char* typeName) : SimpleBSDF<B>(desc), check(typeName) {}

  template <class P>
  static void declareParams(ParamBlock<P> p) {
    using R = BRDFReflectiveBase<B>;
    p.Color("color", Color(1, 1, 1)).bind(&R::color);
    p.Texture("color_tex").bind(&R::color_tex);
    p.Float("color_tex_mult", 1.0f).bind(&R::color_tex_mult);
    p.Color("transparency", Color(0, 0, 0)).bind(&R::transparency);
    p.Texture("transparency_tex").bind(&R::transparency_tex);
    p.Float("transparency_tex_mult", 1.0f).bind(&R::transparency_tex_mult);
    p.Float("cutoff", 0.01f).bind(&R::cutoff);
    p.Bool("back_side", false).bind(&R::back_side);
    p.Bool("trace_reflections", true).bind(&R::trace_reflections);
    p.Int("trace_depth", -1, "The maximum reflection depth (-1 is controlled by the global options)")
        .bind(&R::trace_depth);
    p.Int("affect_alpha", 0,
          "Specifies how render channels are propagated through the BRDF (0 - only the color channel; 1 - color "
          "and alpha; 2 - all channels")
        .bind(&R::affect_alpha);
    p.Texture("reflect_exit_color", AColor(0, 0, 0, 0), "The color to use when the maximum depth is reached")
        .bind(&R::reflect_exit_color);
    p.Float("reflect_dim_distance", 1e18f, "How much to dim reflection as length of rays increases")
        .bind(&R::reflect_dim_distance);
    p.Bool("reflect_dim_distance_on", false, "True to enable dim distance").bind(&R::reflect_dim_distance_on);
    p.Float("reflect_dim_distance_falloff", 0.0f, "Fall off for the dim distance")
        .bind(&R::reflect_dim_distance_falloff);
  }

  // The core's frameBegin, the frame's switches, the scene's values checked.
  void frameBegin(TeskRenderer* renderer) override {
    SimpleBSDF<B>::frameBegin(renderer);
    frame = GlossyFrameSwitches();
    if (renderer) frame.read(renderer->getSequenceData());
    check.start(*this, renderer);
    check.color("color", color, Color(1, 1, 1));
    check.color("transparency", transparency, Color(0, 0, 0));
    check.number("color_tex_mult", color_tex_mult, 0);
    check.number("transparency_tex_mult", transparency_tex_mult, 0);
    check.number("cutoff", cutoff, 0.01f);
    check.texture("color_tex", color_tex);
    check.texture("transparency_tex", transparency_tex);
    check.texture("reflect_exit_color", reflect_exit_color);
  }

  Color color{1, 1, 1};
  Color transparency{0, 0, 0};
  TextureInterface* color_tex = nullptr;
  TextureInterface* transparency_tex = nullptr;
  TextureInterface* reflect_exit_color = nullptr;
  float color_tex_mult = 1;
  float transparency_tex_mult = 1;
  float cutoff = 0.01f;
  int back_side = 0;
  int trace_reflections = 1;  // 0, 1 or 2 (1: reflections traced)
  int trace_depth = -1;
  int affect_alpha = 0;
  float reflect_dim_distance = 1e18f;
  float reflect_dim_distance_falloff = 0;
  int reflect_dim_distance_on = 0;

  GlossyFrameSwitches frame;

  // The inputs of the reflective layer at the context's shading point; what
  // a texture answers that is not finite counts as black.
  ReflectiveInputs reflectiveAt(TeskContext& rc) const {
    const Color white(1, 1, 1);
    const bool shadow = (rc.rayFlags & rayFlagShadow) != 0;
    ReflectiveInputs in;
    Color c = shadow ? color : multipliedColor(rc, color, color_tex, color_tex_mult);
    c = frame.linearColor(c);
    in.transparency = Color::clamp(finiteOrBlack(multipliedColor(rc, transparency, transparency_tex, transparency_tex_mult)), 0, 1);
    in.exit = reflect_exit_color ? finiteOrBlack(reflect_exit_color->getTexColor(rc).color) : Color(0, 0, 0);
    in.reflection = Color::clamp(finiteOrBlack(c) * (white - in.transparency), 0, 1);
    if (rc.rayFlags & rayFlagCaustics)
      if (DefaultTeskSurfaceProperties* sp = surfacePropertiesAt(rc))
        in.reflection = in.reflection * sp->properties.generateCaustics;
    in.maxDepth = (trace_depth == -1 || frame.limitDepth) ? frame.maxDepth : trace_depth;
    in.noReflection = rc.rayDepth >= in.maxDepth || !frame.reflectionRefraction ||
                      (!back_side && rc.rayresult.backFace) || ((rc.rayFlags & rayFlagGI) && !frame.reflectCaustics);
    return in;
  }

protected:
  SceneValueCheck check;
};

}  // namespace TUtils
