// The render set-up that the GLSL texture map runs at its first shading
// point of a render and the GLSL material in its renderer-side brackets:
// the engine's ray depth, its frame values (animation time, the two
// indices of refraction), the uniform map from the shader's variables to
// the tweak values and those engine values, and the frame's camera
// transforms; and the gate both run before shading a point. The set-up
// writes the engine and the tweak groups, so it must not overlap shading
// of the same object (the texture map runs it under its set-up lock, the
// material outside shading).
#pragma once

class MtlTweaks;
class ShadeContext;
namespace TUtils {
class ProgressCallback;
class TeskContext;
class TeskRenderer;
}

// The deepest ray depth shaded: the render's global limit when it is on,
// else the main block's `max ray depth`.
void setEngineRayDepth(MtlTweaks& obj, TUtils::TeskRenderer* renderer);
// The frame's values and the uniform map, then the camera transforms.
void prepareEngineFrame(MtlTweaks& obj, TUtils::TeskRenderer* renderer);
// The host's log (the engine's messages while the host evaluates an object
// outside a render), or null.
TUtils::ProgressCallback* hostProgressLog();
// The renderer context of `sc` when the point may be shaded: the
// renderer's own shade context inside a render, a ready engine, and
// `show preview` on unless the render is not the material editor's.
TUtils::TeskContext* shadablePoint(MtlTweaks& obj, ShadeContext& sc, bool inMaterialEditor);
