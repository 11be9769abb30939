// What both hair BSDFs share: the strand's diffuse colour, transparency and
// direction at the shading point, the side transparency `pass` that getBRDF
// chooses ((t + 1) / 2 from the front, 2 t / (t + 1) from the back, per
// component of t in [0, 1]; the two multiply to t), and the shading result
// of traceForward (the diffuse colour under the core's diffuse lighting, the
// transparency, the opacity as alpha). Fields, filled by the plug-ins'
// initBSDF but `pass`:
//   diffuse        diffuse colour, already weighted by the strand's opacity
//   transparency   strand transparency, in [0, 1]
//   strandDir      strand direction at the hit (not normalised here)
//   pass           transparency seen from the side of the last getBRDF
//
// Threads: an element belongs to one shading point of one thread.
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class HairBSDFBase : public BRDFSampler, public BSDFSampler {
public:
  // diffuse ⊙ lightMult; then lightMult ⊙= pass.
  Color getDiffuseColor(Color& lightMult) override;
  void traceForward(TeskContext& rc, int doDiffuse) override;
  Color getTransparency(const TeskContext&) override { return pass; }
  RenderChannelsInfo* getRenderChannels() override { return &reflectChannels; }

  BRDFSampler* getBRDF(BSDFSide side) override;

  Color diffuse;
  Color transparency;
  Vector strandDir;
  Color pass;

protected:
  ~HairBSDFBase() = default;
  // Both light colours ⊙= pass, as every eval ends.
  void passLight(Color& lightColor, Color& origLightColor) const;
};

}  // namespace TUtils
