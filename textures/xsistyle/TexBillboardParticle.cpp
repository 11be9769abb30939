/*
 * Declares the parameters that a scene can set on the particle billboard texture and ties each one
 * to the member that receives it; no shading is computed here. The mapping parameters of the base
 * class come first, then colour, orientation and shadow settings, then the groups for ambient,
 * specular, irradiance and radiance light. Integer and float parameters carry a default, while
 * textures are declared without one.
 */
#include "textures/xsistyle/TexBillboardParticle.h"

namespace TUtils {

// The quoted names are what scenes refer to, so renaming one breaks scenes that set it, even if
// the member keeps its name.
void TexBillboardParticle::declareParams(ParamBlock<TexBillboardParticle> p) {
  using T = TexBillboardParticle;
  MappedTexture::addMappedTextureParams(p, 0);
  p.Texture("clr_txt", "Color texture, the particles'color").bind(&T::clr_txt);
  p.Int("NormalType", 0, "Surface Normal Type: Billboard or Spherical").bind(&T::NormalType);
  p.Int("Direction", 0, "Face Direction: Camera, Incoming ray, Camera and Lights, Use Rotation").bind(&T::Direction);
  // A hex escape runs on for as long as hex digits follow. Here it stops at \x92 because s and a
  // blank are not such digits; a letter from a to f right after it would be swallowed.
  p.Int("TextureSpace", 0, "Planar, Particle\x92s Local Space, Cloud\x92s Local Space, World Space")
      .bind(&T::TextureSpace);
  p.Int("Shape", 0, "Shape: Square, Rectangular or Circular").bind(&T::Shape);
  p.Int("FollowVelocity", 0,
        "Particle billboard rotates in the direction of the velocity. This is disabled if the billboard Face "
        "Direction is set to Use Rotation")
      .bind(&T::FollowVelocity);
  p.Float("SelfShadow", 1.0f, "Shadows cast by the particles onto themselves are attenuated by this factor")
      .bind(&T::SelfShadow);
  p.Int("UseShading", 0,
        "Applies a simple shading model to the particles. If not selected, only shadows are calculated, and the "
        "particles are still visible even if no lights are applied to the cloud.")
      .bind(&T::UseShading);
  // The text lists the choices without numbers and puts None last, whereas the three later types
  // give none the number 0. Do not carry their numbering over to this one.
  p.Int("AmbientType", 0,
        "% of Base Color (particle type color), Use Ambient Color (the values of the Color sliders below), or None.")
      .bind(&T::AmbientType);
  // AmbienceClr and AmbientClr are two separate parameters with members of their own, easily mixed
  // up in an edit.
  p.Texture("AmbienceClr", "Ambience colour").bind(&T::AmbienceClr);
  p.Texture("AmbientClr", "Ambient colour").bind(&T::AmbientClr);
  p.Float("AmbientPart", 1.0f, "Ambient % of base").bind(&T::AmbientPart);
  // The specular, irradiance and radiance groups share one pattern: a type that selects nothing, a
  // colour or a share of the base, then the colour, then the share. Specular alone adds a
  // coefficient.
  p.Int("SpecularType", 0, "Specular type (0 = none, 1 = colour, 2 = % of base ").bind(&T::SpecularType);
  p.Texture("SpecularClr", "Specular colour").bind(&T::SpecularClr);
  p.Float("SpecularPart", 1.0f, "Specular % of base").bind(&T::SpecularPart);
  p.Float("SpecularCoeff", 1.0f, "Specular coeff").bind(&T::SpecularCoeff);
  p.Int("IrradianceType", 0, "Irradiance type (0 = none, 1 = colour, 2 = % of base ").bind(&T::IrradianceType);
  p.Texture("IrradianceClr", "Irradiance colour").bind(&T::IrradianceClr);
  p.Float("IrradiancePart", 1.0f, "Irradiance % of base").bind(&T::IrradiancePart);
  p.Int("RadianceType", 0, "Radiance type (0 = none, 1 = colour, 2 = % of base ").bind(&T::RadianceType);
  p.Texture("RadianceClr", "Radiance colour").bind(&T::RadianceClr);
  p.Float("RadiancePart", 1.0f, "Radiance % of base").bind(&T::RadiancePart);
  p.Float("ColourBurn", 0.0f, "Amount of colour burn to apply").bind(&T::ColourBurn);
}

}  // namespace TUtils
