// The renderer's per-frame switches every BRDF and material plug-in reads
// from the sequence data at frameBegin: glossy effects, traced reflections and
// refractions, the depth limit, caustics for GI rays and the linear workflow.
// A plain value; read() fills it on the thread that runs frameBegin, and the
// shading threads only read it after that.
#pragma once
#include "platform/core/TeskSequenceData.h"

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
};

}  // namespace TUtils
