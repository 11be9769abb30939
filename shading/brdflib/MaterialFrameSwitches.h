// The renderer's per-frame switches every BRDF and material plug-in reads
// from the sequence data at frameBegin: glossy effects, traced reflections and
// refractions, the depth limit, caustics for GI rays and the linear workflow.
// A plain value; read() fills it on the thread that runs frameBegin, and the
// shading threads only read it after that.
#pragma once
#include "framework/base/Vector.h"
#include "platform/core/TeskSequenceData.h"

#include <cmath>

namespace TUtils {

struct MaterialFrameSwitches {
  int glossy = 1;                // glossy effects (off: reflections are mirrors)
  int reflectionRefraction = 1;  // reflections and refractions traced
  int limitDepth = 0, maxDepth = 5;
  int reflectCaustics = 0, refractCaustics = 1;  // GI rays trace reflections / refractions
  int linearWorkflow = 0;
  float gamma = 1;

  void read(const TeskSequenceData& s) {
    glossy = s.options.mtlGlossy;
    reflectionRefraction = s.options.mtlReflectionRefraction;
    limitDepth = s.options.mtlLimitDepth;
    maxDepth = s.options.mtlMaxDepth;
    reflectCaustics = s.gi.reflectCaustics;
    refractCaustics = s.gi.refractCaustics;
    linearWorkflow = s.colorMapping.linearWorkflow;
    gamma = s.colorMapping.gamma;
  }

  // A colour as the linear workflow reads it: c^gamma per channel when the
  // workflow is on and its gamma is not 1 (a NaN gamma counts as not 1).
  Color linearColor(const Color& c) const {
    if (!linearWorkflow || gamma == 1) return c;
    return Color(std::pow(c.r, gamma), std::pow(c.g, gamma), std::pow(c.b, gamma));
  }
};

}  // namespace TUtils
