/*
 * Carries out one declared parameter line for whichever pass is running: adding it to a class's
 * description, binding its member, matching a member's address or fetching a given value. The
 * header's templates build a ParamLineSpec and a ParamMember, and ~ParamLine hands both to
 * ParamPass::run. A finding pass keeps its result in the pass object, so foundName and givenIn
 * have an answer only after declareParams has run.
 */
#include "framework/ParamBlock.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskPluginList.h"

#include <cassert>

namespace TUtils {

namespace parambind {
// Overload resolution on the member's type picks the core call, so a new plain member type needs
// an overload here as well as an entry in parambind::suits.
int value(TeskParameterList& l, const char* name, int* m) { return l.setParamCache(name, m); }
int value(TeskParameterList& l, const char* name, float* m) { return l.setParamCache(name, m); }
int value(TeskParameterList& l, const char* name, double* m) { return l.setParamCache(name, m); }
int value(TeskParameterList& l, const char* name, Color* m) { return l.setParamCache(name, m); }
int value(TeskParameterList& l, const char* name, AColor* m) { return l.setParamCache(name, m); }
int value(TeskParameterList& l, const char* name, Vector* m) { return l.setParamCache(name, m); }
int value(TeskParameterList& l, const char* name, Matrix* m) { return l.setParamCache(name, m); }
int value(TeskParameterList& l, const char* name, Transform* m) { return l.setParamCache(name, m); }
int value(TeskParameterList& l, const char* name, TraceTransform* m) { return l.setParamCache(name, m); }
int value(TeskParameterList& l, const char* name, CharString* m) { return l.setParamCache(name, m); }
int value(TeskParameterList& l, const char* name, PluginBase** m) { return l.setParamCache(name, m); }
int value(TeskParameterList& l, const char* name, TeskPluginList* m) { return l.setParamCache(name, m); }
// The member arrives as a bare address, so `store` restores its real pointer type before writing;
// the cast from PluginInterface* may also shift the pointer.
int interface(TeskParameterList& l, const char* name, void* m, void (*store)(void*, PluginInterface*), int guardedType) {
  return l.bindInterface(name, m, store, guardedType);
}
int output(TeskParameterList& l, const char* name, PluginInterface* part) { return l.setOutputParamCache(name, part); }
}  // namespace parambind

void ParamPass::run(const ParamLineSpec& line, const ParamMember& member) {
  switch (mode) {
    case registering: registerLine(line); break;
    case binding:
      if (member.bind) {
        // The call stands outside the assert so that binding still happens when NDEBUG removes the
        // check.
        [[maybe_unused]] const int bound = member.bind(*list, line.name, member.address);
        assert(bound && "a line binds a parameter that the class's description does not hold");
        break;
      }
      // A member without a bind function is a TeskPluginParameter* slot, so a new object gets its
      // given values in the binding pass as well. A line that binds nothing has a null address and
      // is skipped below.
      [[fallthrough]];
    case readingGiven:
      // Members with a bind function must be left out, since the cast would write a pointer over
      // their int, colour or other value.
      if (member.address && !member.bind) *static_cast<TeskPluginParameter**>(member.address) = list->getParam(line.name);
      break;
    case finding:
      // The pass does not stop at a match, so if two lines bind the same member the later name
      // wins.
      if (member.address && member.address == target) found = line.name;
      break;
  }
}

TeskPluginParameter* ParamPass::givenIn(TeskParameterList* in) const {
  return found && in ? in->getParam(found) : nullptr;
}

// Each line goes through the core's own call for its type, so that the
// description is the one those calls make.
void ParamPass::registerLine(const ParamLineSpec& l) {
  const int n = l.count;
  const float* v = l.valueDefault;
  const char* d = l.description;
  const char* h = l.hint;
  const bool def = l.hasDefault;
  // Textures and outputs have calls of their own with or without a default, so they finish in this
  // switch. Lines made by Param() come through here too, under their real type.
  switch (l.type) {
    case PARAM_TEXTURE:
      def ? desc->addParamTexture(l.name, AColor(v[0], v[1], v[2], v[3]), n, d, h) : desc->addParamTexture(l.name, n, d, h);
      return;
    case PARAM_TEXTURE_FLOAT:
      def ? desc->addParamTextureFloat(l.name, l.floatDefault, n, d, h) : desc->addParamTextureFloat(l.name, n, d, h);
      return;
    case PARAM_TEXTURE_INT:
      def ? desc->addParamTextureInt(l.name, l.intDefault, n, d, h) : desc->addParamTextureInt(l.name, n, d, h);
      return;
    case PARAM_TEXTURE_VECTOR:
      def ? desc->addParamTextureVector(l.name, Vector(v[0], v[1], v[2]), n, d, h)
          : desc->addParamTextureVector(l.name, n, d, h);
      return;
    // The default flag is not consulted, as a matrix texture line has no way to declare a default.
    case PARAM_TEXTURE_MATRIX: desc->addParamTextureMatrix(l.name, n, d, h); return;
    case PARAM_TEXTURE_TRANSFORM:
      def ? desc->addParamTextureTransform(l.name, l.transformDefault, n, d, h)
          : desc->addParamTextureTransform(l.name, n, d, h);
      return;
    // The output calls take no count, so .list() and .count() have no effect on these lines.
    case PARAM_OUTPUT_TEXTURE: desc->addOutputParamTexture(l.name, d, h); return;
    case PARAM_OUTPUT_TEXTURE_FLOAT: desc->addOutputParamTextureFloat(l.name, d, h); return;
    case PARAM_OUTPUT_TEXTURE_INT: desc->addOutputParamTextureInt(l.name, d, h); return;
    case PARAM_OUTPUT_TEXTURE_VECTOR: desc->addOutputParamTextureVector(l.name, d, h); return;
    case PARAM_OUTPUT_TEXTURE_MATRIX: desc->addOutputParamTextureMatrix(l.name, d, h); return;
    case PARAM_OUTPUT_TEXTURE_TRANSFORM: desc->addOutputParamTextureTransform(l.name, d, h); return;
    default: break;
  }
  // List() lines and Param() lines of non-texture types end here; the general call carries neither
  // a default nor an interface id.
  if (!def) {
    desc->addParam(l.name, TeskParameterType(l.type), n, d, h);
    return;
  }
  switch (l.type) {
    case PARAM_INT: desc->addParamInt(l.name, l.intDefault, n, d, h); break;
    // Bool() stores its default as 0 or 1 in intDefault, sharing the field with Int().
    case PARAM_BOOL: desc->addParamBool(l.name, l.intDefault != 0, n, d, h); break;
    case PARAM_FLOAT: desc->addParamFloat(l.name, l.floatDefault, n, d, h); break;
    case PARAM_DOUBLE: desc->addParamDouble(l.name, l.doubleDefault, n, d, h); break;
    case PARAM_VECTOR: desc->addParamVector(l.name, Vector(v[0], v[1], v[2]), n, d, h); break;
    case PARAM_COLOR: desc->addParamColor(l.name, Color(v[0], v[1], v[2]), n, d, h); break;
    case PARAM_ACOLOR: desc->addParamAColor(l.name, AColor(v[0], v[1], v[2], v[3]), n, d, h); break;
    case PARAM_MATRIX: desc->addParamMatrix(l.name, l.matrixDefault, n, d, h); break;
    case PARAM_TRANSFORM: desc->addParamTransform(l.name, l.transformDefault, l.transformFlag, n, d, h); break;
    case PARAM_STRING: desc->addParamString(l.name, l.stringDefault, n, d, h); break;
    // Plugin() lines count as having a default although they hold none, which is what brings them
    // past the check above to the call that registers the interface id.
    case PARAM_PLUGIN: desc->addParamPlugin(l.name, l.interfaceId, n, d, h); break;
    default: desc->addParam(l.name, TeskParameterType(l.type), n, d, h); break;
  }
}

}  // namespace TUtils
