// The refractive layer of the glass BRDF plug-ins, on SimpleBSDF<B>: the 17
// parameters of clear glass (colour and transparency with their textures,
// the index of refraction with its texture, cutoff, shadows, alpha, tracing
// and its depth, the exit colours, the volume), one member each, the
// frame's switches of the renderer and the volume found at frameBegin, and
// the part of a shading point's set-up that clear and frosted glass share
// (setUpGlass), for a BSDF of class B on GlassBRDFBase.
//
// Threads: the members are written at frameBegin (nothing shades) and read
// unchanged by setUpGlass on every render thread, which writes only the BSDF
// and, for one texture call at a time, the context's ray weight.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSurfaceProperties.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskVolume.h"
#include "shading/brdflib/GlassBRDFBase.h"
#include "shading/brdflib/MaterialFrameSwitches.h"
#include "shading/materials/framework/MultipliedTexture.h"
#include "shading/materials/framework/SceneValueCheck.h"
#include "shading/materials/framework/SimpleBSDF.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

template <class B>
class BRDFGlassBase : public SimpleBSDF<B> {
public:
  BRDFGlassBase(TeskPluginDesc* desc, const char* typeName) : SimpleBSDF<B>(desc), check(typeName) {}

  template <class P>
  static void declareParams(ParamBlock<P> p) {
    using G = BRDFGlassBase<B>;
    p.Color("color", Color(1, 1, 1)).bind(&G::color);
    p.Texture("color_tex").bind(&G::color_tex);
    p.Float("color_tex_mult", 1.0f).bind(&G::color_tex_mult);
    p.Color("transparency", Color(0, 0, 0)).bind(&G::transparency);
    p.Texture("transparency_tex").bind(&G::transparency_tex);
    p.Float("transparency_tex_mult", 1.0f).bind(&G::transparency_tex_mult);
    p.Float("ior", defaultGlassIOR,
            "IOR for the glass; this is ignored if the surface has a volume shader (the volume IOR is used).")
        .bind(&G::ior);
    p.Float("cutoff", 0.01f).bind(&G::cutoff);
    p.Bool("affect_shadows", false).bind(&G::affect_shadows);
    p.Int("affect_alpha", 0,
          "Specifies how render channels are propagated through the glass (0 - only the color channel; 1 - color "
          "and alpha; 2 - all channels")
        .bind(&G::affect_alpha);
    p.Bool("trace_refractions", true).bind(&G::trace_refractions);
    p.Int("trace_depth", -1, "The maximum refraction bounces (-1 is controlled by the global options)")
        .bind(&G::trace_depth);
    p.Bool("exit_color_on", false).bind(&G::exit_color_on);
    p.Texture("reflect_exit_color", AColor(0, 0, 0, 0), "The color to use when the maximum depth is reached")
        .bind(&G::reflect_exit_color);
    p.Texture("refract_exit_color", AColor(0, 0, 0, 0),
              "The color to use when maximum depth is reached when exit_color_on is true")
        .bind(&G::refract_exit_color);
    p.Plugin("volume", EXT_VOLUMETRIC).bind(&G::volume);
    p.TextureFloat("ior_tex").bind(&G::ior_tex);
  }

  // The core's frameBegin, the frame's switches, the scene's values checked
  // and the volume's interface found.
  void frameBegin(TeskRenderer* renderer) override {
    SimpleBSDF<B>::frameBegin(renderer);
    frame = MaterialFrameSwitches();
    if (renderer) frame.read(renderer->getSequenceData());
    check.start(*this, renderer);
    check.color("color", color, Color(1, 1, 1));
    check.color("transparency", transparency, Color(0, 0, 0));
    check.number("color_tex_mult", color_tex_mult, 0);
    check.number("transparency_tex_mult", transparency_tex_mult, 0);
    check.number("cutoff", cutoff, 0.01f);
    if (!(ior > 0) || !std::isfinite(ior)) {
      // Refraction divides by the index: zero, negative or NaN bends nothing sensibly.
      check.warn("ior", "is not a positive number; 1.55 is used");
      ior = defaultGlassIOR;
    }
    check.texture("color_tex", color_tex);
    check.texture("transparency_tex", transparency_tex);
    check.texture("reflect_exit_color", reflect_exit_color);
    check.texture("refract_exit_color", refract_exit_color);
    check.texture("ior_tex", ior_tex);
    auto* part = volume ? static_cast<VolumetricInterface*>(volume->getInterface(EXT_VOLUMETRIC)) : nullptr;
    volumeInterface = part ? part->getVolume() : nullptr;
  }

  Color color{1, 1, 1};
  Color transparency{0, 0, 0};
  PluginBase* volume = nullptr;
  TextureInterface* color_tex = nullptr;
  TextureInterface* transparency_tex = nullptr;
  TextureInterface* reflect_exit_color = nullptr;
  TextureInterface* refract_exit_color = nullptr;
  float color_tex_mult = 1;
  float transparency_tex_mult = 1;
  float ior = defaultGlassIOR;
  float cutoff = 0.01f;
  int affect_shadows = 0;
  int affect_alpha = 0;
  int trace_refractions = 1;
  int trace_depth = -1;
  int exit_color_on = 0;
  TeskVolume* volumeInterface = nullptr;  // the volume's, found at frameBegin
  TextureFloatInterface* ior_tex = nullptr;

  MaterialFrameSwitches frame;

  // Fills the fields of `b` that clear and frosted glass share, for the
  // context's shading point. What a texture answers that is not finite
  // counts as black; an index of refraction from the texture that is not a
  // positive number gives way to `ior`.
  void setUpGlass(TeskContext& rc, B& b) const {
    Color c = finiteOrBlack(multipliedColor(rc, color, color_tex, color_tex_mult));
    c = frame.linearColor(c);
    const Color t = finiteOrBlack(multipliedColor(rc, transparency, transparency_tex, transparency_tex_mult));
    b.firstExitColor = reflect_exit_color ? finiteOrBlack(reflect_exit_color->getTexColor(rc).color) : Color(0, 0, 0);
    b.secondExitColor = refract_exit_color ? finiteOrBlack(refract_exit_color->getTexColor(rc).color) : Color(0, 0, 0);
    b.transparency = Color::clamp(t, 0, 1);
    const Color through(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b));
    b.refractionColor = Color::clamp(finiteOrBlack(c * through), 0, 1);
    if (rc.rayFlags & rayFlagCaustics)
      if (DefaultTeskSurfaceProperties* sp = surfacePropertiesAt(rc))
        b.refractionColor = b.refractionColor * sp->properties.generateCaustics;

    const float textured = ior_tex ? ior_tex->getTexFloat(rc) : ior;
    b.ior = textured > 0 && std::isfinite(textured) ? textured : ior;
    b.cutoff = cutoff;
    b.refractionAsTransparency = affect_shadows && (rc.rayFlags & rayFlagShadow) ? 1 : 0;
    b.childSampleProbability = affect_shadows ? rc.sampleProbability : unsampledContinuation;
    b.alphaMode = affect_alpha;
    b.backSide = (rc.rayresult.backFace != 0) != rc.flipNormal();
    b.traceSwitch = trace_refractions;
    b.secondExitSwitch = exit_color_on;
    b.volume = volumeInterface;
    b.maxDepth = (trace_depth == -1 || frame.limitDepth) ? frame.maxDepth : trace_depth;
    b.totalInternalReflection = 0;
    b.refractionChannels = 0;
  }

protected:
  SceneValueCheck check;
};

}  // namespace TUtils
