/*
 * Holds a plug-in's parameter values and copies them into the member variables bound to them.
 * Values and outputs are indexed by the parameter's position in the description, and a binding
 * keeps that index with a pointer to its member. Binding evaluates once at time 0; cacheParams
 * later re-evaluates every binding for a given time. References to other plug-ins are resolved
 * through their own parameter lists or interfaces, and texture references may be wrapped in
 * guards, whose loop findings loopingInputs gathers by parameter name.
 */
#include "platform/core/TeskParameterList.h"

#include "framework/base/InterfaceIds.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskConstantTexture.h"
#include "platform/core/TeskInputGuard.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskPluginList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cstring>

namespace TUtils {

namespace {

// The interface a referenced plug-in answers for a parameter of this type.
PluginInterfaceId roleOf(const TeskParameterDescRecord& r) {
  // Texture types imply their interface; for other types the description names it, and 0 there
  // means that no role is asked for.
  switch (r.type) {
    case PARAM_TEXTURE: return EXT_TEXTURE;
    case PARAM_TEXTURE_FLOAT: return EXT_TEXTURE_FLOAT;
    case PARAM_TEXTURE_INT: return EXT_TEXTURE_INT;
    case PARAM_TEXTURE_VECTOR: return EXT_TEXTURE_VECTOR;
    case PARAM_TEXTURE_MATRIX: return EXT_TEXTURE_MATRIX;
    case PARAM_TEXTURE_TRANSFORM: return EXT_TEXTURE_TRANSFORM;
    default: return r.interfaceId;
  }
}

// The part of `plugin` that answers a reference: its named output, or its part for the role.
PluginInterface* resolveReference(PluginBase* plugin, const char* output, PluginInterfaceId role) {
  if (!plugin) return nullptr;
  // A named output is looked up in the other plug-in's list, so it resolves to null when that
  // plug-in has no EXT_TESK_PLUGIN part, no list, or nothing stored under the name. There is no
  // fallback to the plug-in's main part.
  if (output && output[0]) {
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    PluginInterface* part = tesk && tesk->paramList ? tesk->paramList->getOutputParamCache(output) : nullptr;
    // An output of another kind (a float output for a colour texture) would
    // be called through the wrong interface: it binds nothing.
    return part && role && part->getId() != role ? nullptr : part;
  }
  return role ? plugin->getInterface(role) : nullptr;
}

}  // namespace

TeskParameterList::TeskParameterList(TeskParameterListDesc* desc)
    : desc(desc), values(size_t(desc->getNumParams()), nullptr), outputs(size_t(desc->getNumParams()), nullptr) {}

// The list owns its parameters, constants, guards and loop flags. Output interfaces and bound
// members are only pointed at and are left alone here.
TeskParameterList::~TeskParameterList() {
  for (TeskPluginParameter* p : values) delete p;
  for (Binding& b : bindings) {
    delete b.constant;
    delete b.guard;
  }
  for (ElementGuard& e : elementGuards) delete e.guard;
  for (LoopFlag& f : loopFlags) delete f.flag;
}

TeskPluginParameter* TeskParameterList::getParam(const char* name) const {
  int i = desc->findParam(name);
  return i >= 0 ? values[size_t(i)] : nullptr;
}

// Takes ownership of the parameter in every case. An unknown name deletes it and answers 0, so the
// caller must not use the pointer after that.
int TeskParameterList::setParameter(TeskPluginParameter* param) {
  if (!param) return 0;
  int i = desc->findParam(param->getName());
  if (i < 0) {
    delete param;
    return 0;
  }
  // Setting the parameter that is already in place must not delete it, or the slot would keep a
  // dangling pointer.
  if (values[size_t(i)] != param) delete values[size_t(i)];
  values[size_t(i)] = param;
  return 1;
}

// Adds a binding without replacing earlier ones, so one parameter can feed several members. The
// member must outlive the list or be moved by _setParamCacheStruct, since each cacheParams writes
// through it.
int TeskParameterList::bind(const char* name, BindingKind kind, void* member, InterfaceStore store, int guardedType) {
  int i = desc->findParam(name);
  if (i < 0 || !member) return 0;
  bindings.push_back(Binding{i, kind, member, store, nullptr});
  // Must be set before evaluate, which reads it to decide whether the reference gets a guard.
  bindings.back().guardedType = guardedType;
  // The member thus holds the set value or the default before the first cacheParams.
  evaluate(bindings.back(), 0.0);
  return 1;
}

int TeskParameterList::setParamCache(const char* name, int* m) { return bind(name, BindInt, m); }
int TeskParameterList::setParamCache(const char* name, float* m) { return bind(name, BindFloat, m); }
int TeskParameterList::setParamCache(const char* name, double* m) { return bind(name, BindDouble, m); }
int TeskParameterList::setParamCache(const char* name, Color* m) { return bind(name, BindColor, m); }
int TeskParameterList::setParamCache(const char* name, AColor* m) { return bind(name, BindAColor, m); }
int TeskParameterList::setParamCache(const char* name, Vector* m) { return bind(name, BindVector, m); }
int TeskParameterList::setParamCache(const char* name, Matrix* m) { return bind(name, BindMatrix, m); }
int TeskParameterList::setParamCache(const char* name, Transform* m) { return bind(name, BindTransform, m); }
int TeskParameterList::setParamCache(const char* name, TraceTransform* m) { return bind(name, BindTraceTransform, m); }
int TeskParameterList::setParamCache(const char* name, CharString* m) { return bind(name, BindText, m); }
int TeskParameterList::setParamCache(const char* name, PluginBase** m) { return bind(name, BindPlugin, m); }
int TeskParameterList::setParamCache(const char* name, TeskPluginList* m) { return bind(name, BindPluginList, m); }
int TeskParameterList::bindInterface(const char* name, void* member, InterfaceStore store, int guardedType) {
  return bind(name, BindInterface, member, store, guardedType);
}

// Publishes an interface under an output name; resolveReference finds it here when another plug-in
// refers to that output.
int TeskParameterList::setOutputParamCache(const char* name, PluginInterface* iface) {
  int i = desc->findParam(name);
  if (i < 0) return 0;
  outputs[size_t(i)] = iface;
  return 1;
}

PluginInterface* TeskParameterList::getOutputParamCache(const char* name) const {
  int i = desc->findParam(name);
  return i >= 0 ? outputs[size_t(i)] : nullptr;
}

// Moves bindings from one record to another of the same layout. The first call only notes where
// the record lies; later calls redirect the members to the new one. No values are copied, so the
// new record is filled by the next cacheParams.
int TeskParameterList::_setParamCacheStruct(void* record, size_t size) {
  char* to = static_cast<char*>(record);
  if (!structHome) {
    structHome = to;
    structSize = size;
    return to ? 1 : 0;
  }
  // A different size would make the stored offsets meaningless, so nothing is moved.
  if (size != structSize || !to) return 0;
  for (Binding& b : bindings) {
    char* m = static_cast<char*>(b.member);
    // A member 8 bytes into the old record ends up 8 bytes into the new one; members outside the
    // old record keep their address.
    if (m >= structHome && m < structHome + structSize) b.member = to + (m - structHome);
  }
  structHome = to;
  return 1;
}

void TeskParameterList::cacheParams(double time) {
  for (Binding& b : bindings) evaluate(b, time);
  // Flags from loopFlag start afresh with each evaluation, so loopingInputs must be asked before
  // the next cacheParams to see what they recorded.
  for (LoopFlag& f : loopFlags) f.flag->clear();
}

// Repeated calls for one parameter answer the same flag. It is allocated separately, so the
// pointer stays valid when the vector grows, until the list is destroyed.
InputLoopFlag* TeskParameterList::loopFlag(const char* name) {
  const int i = desc->findParam(name);
  if (i < 0) return nullptr;
  for (LoopFlag& f : loopFlags)
    if (f.param == i) return f.flag;
  loopFlags.push_back(LoopFlag{i, new InputLoopFlag});
  return loopFlags.back().flag;
}

std::vector<TeskParameterList::RefusedReference> TeskParameterList::takeRefusedReferences() {
  std::vector<RefusedReference> taken;
  // The swap empties the stored list, so each refusal is handed out once.
  taken.swap(refused);
  return taken;
}

std::vector<std::string> TeskParameterList::loopingInputs() const {
  std::vector<int> params;
  for (const Binding& b : bindings)
    if (b.guard && b.guard->looped()) params.push_back(b.param);
  for (const ElementGuard& e : elementGuards)
    if (e.guard->looped()) params.push_back(e.param);
  for (const LoopFlag& f : loopFlags)
    if (f.flag->looped()) params.push_back(f.param);
  // A parameter once, however many of its elements or bindings looped.
  std::vector<std::string> names;
  for (size_t k = 0; k < params.size(); k++) {
    // Keeps an entry only if it does not occur earlier: of parameters 4, 2, 4 the last is skipped,
    // and first-seen order is kept.
    if (std::find(params.begin(), params.begin() + std::ptrdiff_t(k), params[k]) != params.begin() + std::ptrdiff_t(k)) continue;
    const char* name = desc->getParamRecord(params[k]).name;
    names.push_back(name ? name : "");
  }
  return names;
}

// Guards one element of a list parameter, keyed by parameter and element index. The part comes
// back unguarded when the list is not among the values currently set here or when no guard can be
// made for it.
PluginInterface* TeskParameterList::guardElement(const TeskPluginParameter* list, int i, PluginInterface* part) {
  if (!list || !part) return part;
  const auto at = std::find(values.begin(), values.end(), list);
  if (at == values.end()) return part;
  const int param = int(at - values.begin());
  // A guard of another kind stays for the element's other parts (one input
  // taken as a colour and as a float texture), or for the next frame.
  for (ElementGuard& e : elementGuards)
    if (e.param == param && e.element == i && e.guard->fits(part)) {
      // Reusing the guard keeps one per element and kind instead of adding another at every call.
      e.guard->setTarget(part);
      return e.guard->part();
    }
  InputGuard* guard = InputGuard::makeFor(part);
  if (!guard) return part;
  elementGuards.push_back(ElementGuard{param, i, guard});
  return guard->part();
}

// Wraps a plain number given to a texture parameter in a constant texture. The object is made once
// per binding and only its value changes later, so the pointer in the member stays the same. The
// casts hold because a binding's parameter, and so its type, never changes.
PluginInterface* TeskParameterList::constantFor(Binding& b, const TeskParameterDescRecord& r,
                                                const TeskPluginParameter& p, double time) {
  switch (r.type) {
    case PARAM_TEXTURE: {
      if (!b.constant) b.constant = new ConstantColorTexture;
      static_cast<ConstantColorTexture*>(b.constant)->value = p.getAColor(0, time);
      return b.constant;
    }
    case PARAM_TEXTURE_FLOAT: {
      if (!b.constant) b.constant = new ConstantFloatTexture;
      static_cast<ConstantFloatTexture*>(b.constant)->value = p.getFloat(0, time);
      return b.constant;
    }
    case PARAM_TEXTURE_VECTOR: {
      if (!b.constant) b.constant = new ConstantVectorTexture;
      static_cast<ConstantVectorTexture*>(b.constant)->value = p.getVector(0, time);
      return b.constant;
    }
    case PARAM_TEXTURE_TRANSFORM: {
      if (!b.constant) b.constant = new ConstantTransformTexture;
      static_cast<ConstantTransformTexture*>(b.constant)->value = p.getTransform(0, time);
      return b.constant;
    }
    // Texture types without a case, such as PARAM_TEXTURE_INT, get no constant, so a number given
    // to them binds null.
    default: return nullptr;
  }
}

// Writes one member from the parameter's first value at the given time, or from the description's
// default when none is set. Plug-in lists take all their elements.
void TeskParameterList::evaluate(Binding& b, double time) {
  const TeskParameterDescRecord& r = desc->getParamRecord(b.param);
  const TeskPluginParameter* p = values[size_t(b.param)];
  switch (b.kind) {
    case BindInt: {
      // The default is read from the field of the declared type, then converted: a float default
      // of 2.7 bound to an int gives 2.
      int def = r.type == PARAM_FLOAT ? int(r.floatDefault) : r.intDefault;
      *static_cast<int*>(b.member) = p ? p->getInt(0, time) : def;
      break;
    }
    case BindFloat: {
      float def = r.type == PARAM_DOUBLE ? float(r.doubleDefault) : r.type == PARAM_INT ? float(r.intDefault) : r.floatDefault;
      *static_cast<float*>(b.member) = p ? p->getFloat(0, time) : def;
      break;
    }
    case BindDouble: {
      double def = r.type == PARAM_FLOAT ? double(r.floatDefault) : r.doubleDefault;
      *static_cast<double*>(b.member) = p ? p->getDouble(0, time) : def;
      break;
    }
    case BindColor: {
      // Types with four components keep their default in acolorDefault, whose alpha is dropped
      // here.
      const float* d = r.type == PARAM_ACOLOR || r.type == PARAM_TEXTURE ? r.acolorDefault : r.colorDefault;
      *static_cast<Color*>(b.member) = p ? p->getColor(0, time) : Color(d[0], d[1], d[2]);
      break;
    }
    case BindAColor: {
      // A plain colour has no alpha default, so it becomes opaque with 1.
      AColor def = r.type == PARAM_COLOR ? AColor(Color(r.colorDefault[0], r.colorDefault[1], r.colorDefault[2]), 1.0f)
                                         : AColor(r.acolorDefault[0], r.acolorDefault[1], r.acolorDefault[2], r.acolorDefault[3]);
      *static_cast<AColor*>(b.member) = p ? p->getAColor(0, time) : def;
      break;
    }
    case BindVector:
      *static_cast<Vector*>(b.member) =
          p ? p->getVector(0, time) : Vector(r.vectorDefault[0], r.vectorDefault[1], r.vectorDefault[2]);
      break;
    case BindMatrix: {
      Matrix def;
      // For a transform parameter this copies only the leading matrix and leaves the offset out.
      std::memcpy(static_cast<void*>(&def), r.type == PARAM_TRANSFORM ? r.transformDefault : r.matrixDefault, sizeof(Matrix));
      *static_cast<Matrix*>(b.member) = p ? p->getMatrix(0, time) : def;
      break;
    }
    case BindTransform: {
      Transform def;
      std::memcpy(static_cast<void*>(&def), r.transformDefault, sizeof(Transform));
      *static_cast<Transform*>(b.member) = p ? p->getTransform(0, time) : def;
      break;
    }
    case BindTraceTransform: {
      Transform def;
      std::memcpy(static_cast<void*>(&def), r.transformDefault, sizeof(Transform));
      *static_cast<TraceTransform*>(b.member) = TraceTransform(p ? p->getTransform(0, time) : def);
      break;
    }
    case BindText:
      *static_cast<CharString*>(b.member) = p ? p->getString(0, time) : r.stringDefault;
      break;
    case BindPlugin:
      *static_cast<PluginBase**>(b.member) = p ? p->getPlugin(0, time) : nullptr;
      break;
    case BindInterface: {
      PluginInterface* part = nullptr;
      const TeskParamValue* v = p ? p->getValue(0, time) : nullptr;
      // Numbers are tested first because they name no plug-in to resolve.
      if (v && v->isNumeric() && isTextureParameterType(r.type))
        part = constantFor(b, r, *p, time);
      else if (p)
        part = resolveReference(p->getPlugin(0, time), p->getPluginOutput(0, time), roleOf(r));
      // A texture reference that resolved to the plug-in's own uvwGenOf part is refused and binds
      // null. A non-null part implies that p is set, as both branches above need it.
      if (part && r.type == PARAM_TEXTURE && part == uvwGenOf(p->getPlugin(0, time))) {
        part = nullptr;
        // The refusal is reported once per binding, even if takeRefusedReferences has emptied the
        // list since; otherwise each cacheParams would repeat it.
        if (!b.refusedOnce) {
          b.refusedOnce = true;
          auto* named = dynamic_cast<Plugin*>(p->getPlugin(0, time));
          refused.push_back({r.name ? r.name : "", named && named->getPluginName() ? named->getPluginName() : ""});
        }
      }
      // Every call into another plug-in's texture part passes the guard,
      // so that textures naming each other in a loop cannot recurse without end.
      // A member of a class the guard is not (a plug-in's own part class)
      // takes the part itself.
      const bool guarded = b.guardedType == anyGuardedType || b.guardedType == r.type;
      if (guarded && part && p && part != b.constant && isTextureParameterType(r.type)) {
        // The guard is made on first use and then only pointed at the current part. If none can be
        // made, the part is stored directly.
        if (!b.guard) b.guard = InputGuard::make(r, part);
        else b.guard->setTarget(part);
        if (b.guard) part = b.guard->part();
      }
      // This also runs with null, so a member loses its old interface when the reference no longer
      // resolves.
      b.store(b.member, part);
      break;
    }
    case BindPluginList: {
      auto* list = static_cast<TeskPluginList*>(b.member);
      // Emptied first, because the list still holds the elements of the previous evaluation and
      // the count may differ at this time.
      list->setCount(0);
      int n = p ? p->getCount(time) : 0;
      // Room for the whole list at once: growing by the list's step for
      // each element would copy a long list over and over.
      list->reserve(n);
      for (int i = 0; i < n; i++) list->append(p->getPlugin(i, time));
      break;
    }
  }
}

}  // namespace TUtils
