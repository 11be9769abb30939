// Lines that several BRDF plug-ins write for the core's real-time renderer:
// whole lines into a ShaderSource, a texture's description or constant
// colour, a colour input's OpenCL between its BEGIN and END comments, and
// the normal preamble of an initBRDF fragment and the lines of the
// reflection ray every reflecting writer spawns; the state a writer keeps
// (RTMaterialWriter) and its entry (rtWriteSource). Generated identifiers carry
// only the plug-in id, printed unsigned; scene names go only into comments,
// made safe by the caller (commentSafe).
//
// Plain functions; one thread at a time per source.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/Vector.h"
#include "platform/core/RTMtlInterface.h"
#include "platform/core/ShaderSource.h"

#include <cstring>
#include <string>

namespace TUtils {

class ShaderSource;
class OCLData;
class TextureInterface;
class TextureFloatInterface;

// `text` and a newline.
void rtLine(ShaderSource& source, const char* text);
// printf and a newline.
void rtLinef(ShaderSource& source, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Scene text (a plug-in's name) as it may stand between the double quotes
// of a description line: quotes and backslashes escaped with a backslash,
// line breaks written as \n and \r, other control characters as '_'; null
// gives "".
std::string rtQuotedText(const char* text);

// The texture's "color" description, "bitmap_mult <mult>" and "blendColor",
// or "color r g b" of `c` when the texture has no real-time part.
void rtDescribedColor(ShaderSource& source, OCLData* extra, TextureInterface* texture, float mult, const Color& c);

// The one-sided surface's block: "subtex", "bitmap -976", "compatibility_with 1".
void rtOneSidedBlock(ShaderSource& source);

// A glossiness: `label` and "float <g>" without a texture; `label` and the
// texture's "float" description; nothing for a texture without a real-time
// part.
void rtDescribedFloat(ShaderSource& source, OCLData* extra, const char* label, TextureFloatInterface* texture,
                      float g);

// "// <plugin> <id>: BEGIN "<what>"", the texture's OpenCL for `result`
// (one level deeper) or `result` = the constant `c`, then the END line.
// False, with nothing written, for a texture without a real-time part.
// With `oneMinus` the texture's colour is turned into 1 - colour.
bool rtInputColor(ShaderSource& source, OCLData* extra, const char* plugin, unsigned id, const char* what,
                  TextureInterface* texture, const Color& c, const char* result, bool oneMinus = false);

// The normals of an initBRDF fragment: backSide_<id> ... gnormal_<id>,
// flipped for a back side seen by a transparency shadow ray or a two-sided
// surface (hasRefraction and doubleSided 0; with `refractionVar`, a surface
// refracts where that colour is not black, and one that does not is
// two-sided).
void rtNormalPreamble(ShaderSource& source, unsigned id, const char* refractionVar = nullptr);

// The declaration of a colour that starts black: " = (float4)(0.f,0.f,0.f,0.f);".
extern const char* const rtBlackColorInit;

// The opening of an initBRDF fragment: its comments, `transparencyVar`
// (black; none when null) and `colorVar` (`colorInit`) declared, filled by
// the material's own `colorWhat` and getTransparencyColor fragments, the
// colour masked by 1 - transparency and made linear under the linear
// workflow; then the normal preamble.
void rtInitColors(ShaderSource& source, OCLData* extra, RTMtlInterface& m, const char* mode, const char* plugin,
                  unsigned id, const std::string& name, const char* colorWhat, const char* colorVar,
                  const char* colorInit, const char* transparencyVar);

// A traceForward's reflection choice: the probability transpProbR = 1 - the
// mean of `transparencyVar`, the test of the path chooser against it and the
// opening brace.
void rtReflectionChoice(ShaderSource& source, const char* transparencyVar);

// The reflection branch's start: nothing past the bounce depth (`result`
// false), else, one level deeper, the back side turned to the front and
// reflectDir and probRaySqr declared.
void rtReflectionOpening(ShaderSource& source, unsigned id, const char* result);

// Below the geometric surface nothing (`result` 0); else the reflection ray
// spawned one bounce deeper.
void rtSpawnReflection(ShaderSource& source, unsigned id, const char* result);

// The reflection branch's end: the ray weighted by `reflectionVar` over the
// choice's probability, `result` 1, the branches closed (back to the level
// of rtReflectionOpening) and the pass-through branch opened with the path
// chooser rescaled.
void rtReflectionClosing(ShaderSource& source, const char* reflectionVar, const char* result);

// The lobes' lines, with the glossiness and colour variables the caller
// declared: an evalBRDF's highlight test (none on the specular path unless
// caustics are reflected; `forceCaustics` turns them on first) opening the
// highlight block with the shading frame nm inverted.
void rtHighlightTest(ShaderSource& source, unsigned id, const char* hilightVar, bool forceCaustics);
// The Blinn highlight added to `result`, up to the close of its inner test.
void rtBlinnHighlight(ShaderSource& source, const char* hilightVar, const char* reflectionVar, const char* result);
// The Ward highlight added to `result`, up to the close of its inner test.
void rtWardHighlight(ShaderSource& source, unsigned id, const char* hilightVar, const char* reflectionVar,
                     const char* result);
// A traceForward's reflection direction: the mirror direction for a
// negative `reflectVar`, else the opening of the sampled branch up to its
// random pair uv.
void rtGlossyDirectionStart(ShaderSource& source, unsigned id, const char* reflectVar);
// The sampled Blinn and Ward reflection directions in the frame nm, with
// their probability probRaySqr.
void rtBlinnSampling(ShaderSource& source, const char* reflectVar);
void rtWardSampling(ShaderSource& source, unsigned id, const char* reflectVar);
// A traceForward's share of its components: past the first bounce the sum
// componentsSum is at least 1; a path with nothing to trace ends inactive;
// componentsLen is 1 / componentsSum.
void rtComponentsScale(ShaderSource& source);
// An evalBRDF's diffuse lobe: `result` = `colorVar` weighted by the cosine
// and the light's share; the block is left open.
void rtDiffuseLobe(ShaderSource& source, unsigned id, const char* colorVar, const char* result);
// A traceForward's diffuse ray spawned one GI bounce deeper; below the
// geometric surface `result` false, else the open branch with the ray's
// probability set.
void rtDiffuseSpawn(ShaderSource& source, unsigned id, const char* result);

// The real-time part of a material or BRDF plug-in (null: none, or no plug-in).
RTMtlInterface* rtMtlPartOf(PluginBase* plugin);

// A layering material's "HierarchyDescriptor": "Num_children: <n>" for its
// n described children (nulls are skipped), then each child's own answer to
// the same request, "Num_children: 0" after a child that writes nothing.
void rtWriteHierarchy(RTMtlInterface* const* children, int n, const char* what, const char* result,
                      const char* mode, ShaderSource& source, OCLData* extra);

// What every writer keeps: the source, the extra data, the plug-in id and
// its name made safe for comments; line and linef write into the source.
class RTMaterialWriter {
protected:
  template <class P>
  RTMaterialWriter(P& m, ShaderSource& source, OCLData* extra)
      : src(source), extra(extra), id(PluginInterface::getPluginId(static_cast<RTMtlInterface*>(&m))),
        name(commentSafe(m.getPluginName())) {}

  void line(const char* text) { rtLine(src, text); }
  template <typename... A>
  void linef(const char* format, A... args) {
    rtLinef(src, format, args...);
  }

  ShaderSource& src;
  OCLData* extra;
  const unsigned id;
  const std::string name;
};

// A writer's entry: nothing without a mode, the writer's descriptor() for
// the description text, else its fragment(what, result, mode) when a
// fragment is named.
template <class W>
int rtWriteSource(W& w, const char* what, const char* resultName, const char* mode) {
  if (!mode) return 0;
  if (!std::strcmp(mode, rtMtlModeMaterialDescriptor)) return w.descriptor();
  return what ? w.fragment(what, resultName ? resultName : "", mode) : 0;
}

}  // namespace TUtils
