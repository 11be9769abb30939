// The parameter values of one plug-in object. The scene's values come in
// through setParameter; plug-ins bind members by name (setParamCache) and the
// core keeps them equal to the value at the current time: at once (the value
// or the declared default) and again at every cacheParams, which
// TeskPluginInterface::frameBegin runs at the frame time.
#pragma once
#include "framework/base/CharString.h"
#include "framework/base/Matrix.h"
#include "framework/base/PluginBase.h"
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskParameterType.h"

#include <cstddef>
#include <string>
#include <vector>

namespace TUtils {

class TeskParameterListDesc;
struct TeskParameterDescRecord;
class TeskPluginParameter;
class TeskPluginList;
class InputGuard;
class InputLoopFlag;

class TESK_CORE_API TeskParameterList {
public:
  explicit TeskParameterList(TeskParameterListDesc* desc);
  ~TeskParameterList();
  TeskParameterList(const TeskParameterList&) = delete;
  TeskParameterList& operator=(const TeskParameterList&) = delete;

  TeskParameterListDesc* getDesc() const { return desc; }
  // The value the scene gave, or null when it gave none.
  TeskPluginParameter* getParam(const char* name) const;
  // Takes ownership of `param` and answers 1 when the class declares its name;
  // otherwise answers 0 and deletes it. A later value replaces an earlier one.
  int setParameter(TeskPluginParameter* param);

  // Bindings; each answers 1, or 0 when no parameter of that name is declared.
  int setParamCache(const char* name, int* member);
  int setParamCache(const char* name, float* member);
  int setParamCache(const char* name, double* member);
  int setParamCache(const char* name, Color* member);
  int setParamCache(const char* name, AColor* member);
  int setParamCache(const char* name, Vector* member);
  int setParamCache(const char* name, Matrix* member);
  int setParamCache(const char* name, Transform* member);
  // The transform with its offset in double precision.
  int setParamCache(const char* name, TraceTransform* member);
  int setParamCache(const char* name, CharString* member);
  int setParamCache(const char* name, PluginBase** member);
  // A list of plug-ins (see TeskPluginList.h).
  int setParamCache(const char* name, TeskPluginList* member);
  // A texture or plug-in member of interface type I: it receives the referenced
  // plug-in's part for the parameter's role (or the named output), or null.
  // A colour, float or vector texture parameter that the scene gives a plain
  // value (keyed or not) receives a constant texture of the list's own
  // (TeskConstantTexture.h) holding the value at the frame time; an unset one
  // receives null.
  template <class I>
  int setParamCache(const char* name, I** member) {
    return bindInterface(name, member, [](void* m, PluginInterface* i) { *static_cast<I**>(m) = static_cast<I*>(i); },
                         guardedParameterType<I>());
  }

  // The part that other plug-ins reach as this object's output `name`.
  int setOutputParamCache(const char* name, PluginInterface* iface);
  PluginInterface* getOutputParamCache(const char* name) const;

  // Evaluates every bound member at `time`.
  void cacheParams(double time);

  // A colour texture parameter whose value names a UVW generator (which
  // answers the textures' identifier with a part of another kind) binds
  // nothing. Each such parameter is listed here once, after the evaluation
  // that first refused it: its name and the generator's.
  struct RefusedReference {
    std::string param, generator;
  };
  std::vector<RefusedReference> takeRefusedReferences();

  // The texture parameters whose input nested past the bound since the frame
  // began (their guards answered the default), then the parameters whose
  // loop flag was marked: the names, in binding order, each once.
  std::vector<std::string> loopingInputs() const;

  // The loop flag of parameter `name` (the same one at every call, owned by
  // the list), for a plug-in that ends a loop through that input in its own
  // code: it marks the flag where it ends one; cacheParams clears it and
  // loopingInputs lists it. Null for an undeclared name. Set-up time only.
  InputLoopFlag* loopFlag(const char* name);

  // The part a plug-in takes from element i of its list parameter `list` (a
  // value of this list) at frame start: `part` behind a guard of this list's
  // own, the same guard for the same element and part kind each frame (its
  // loop flag cleared), so that list elements end a loop of textures or
  // UVW generators as single inputs do; `part` itself when it is of no such
  // kind, or for a list that is not one of this list's values. Set-up time
  // only.
  PluginInterface* guardElement(const TeskPluginParameter* list, int i, PluginInterface* part);

  // A record of bound members taken as one: the first call names the record
  // (`size` bytes at `record`, whose members are bound already or later);
  // each later call points the bindings inside it at another copy of the
  // record (the same type) at `record`, and back. Answers 1, or 0 for a
  // size other than the first call's.
  int _setParamCacheStruct(void* record, size_t size);

  typedef void (*InterfaceStore)(void* member, PluginInterface* iface);
  // `guardedType` (guardedParameterType of the member's class) says which
  // texture parameter the member may hold the guard for.
  int bindInterface(const char* name, void* member, InterfaceStore store, int guardedType);

private:
  enum BindingKind { BindInt, BindFloat, BindDouble, BindColor, BindAColor, BindVector, BindMatrix, BindTransform, BindTraceTransform,
                     BindText, BindPlugin, BindInterface, BindPluginList };
  struct Binding {
    int param;
    BindingKind kind;
    void* member;
    InterfaceStore store;
    PluginInterface* constant;  // the constant texture of a texture binding, made when first needed (owned)
    InputGuard* guard = nullptr;  // the guard on a texture binding's referenced part, made when first needed (owned)
    int guardedType = noGuardedType;  // what the member's class may hold a guard for
    bool refusedOnce = false;   // a UVW generator was refused for it (and listed)
  };
  int bind(const char* name, BindingKind kind, void* member, InterfaceStore store = nullptr,
           int guardedType = noGuardedType);
  void evaluate(Binding& b, double time);
  // The constant texture for a plain value of a texture parameter, or null
  // for a parameter type that has none.
  PluginInterface* constantFor(Binding& b, const TeskParameterDescRecord& r, const TeskPluginParameter& p, double time);

  TeskParameterListDesc* desc;
  std::vector<TeskPluginParameter*> values;  // by parameter index; null when not given
  std::vector<Binding> bindings;
  std::vector<PluginInterface*> outputs;     // by parameter index
  std::vector<RefusedReference> refused;     // not yet taken
  struct ElementGuard {
    int param;  // the list parameter's index
    int element;
    InputGuard* guard;  // owned
  };
  std::vector<ElementGuard> elementGuards;
  struct LoopFlag {
    int param;
    InputLoopFlag* flag;  // owned
  };
  std::vector<LoopFlag> loopFlags;
  char* structHome = nullptr;   // the record of _setParamCacheStruct, where its bindings point now
  size_t structSize = 0;
};

}  // namespace TUtils
