// A plug-in class's parameters, declared once. The class writes one static
// function, one line per parameter, in the order the class lists them:
//
//   void MyTexture::declareParams(ParamBlock<MyTexture> p) {
//     TextureBase::declareParams(p);  // a base class's block comes first
//     p.Texture("color_a", AColor(1, 1, 1, 1), "First colour").bind(&MyTexture::colorA);
//     p.Float("mix", 0.5f, "Blend").hint("minValue=(0), maxValue=(1)").bind(&MyTexture::mix);
//     p.Int("weights", 0).count(4);
//   }
//
// The same lines run in several passes. Registering (the descriptor, once, when
// the library loads) adds each parameter to the class's TeskParameterListDesc
// with the matching addParam... call: name, type, default, count, description,
// hint, in line order. Binding (every new object, right after its constructor)
// binds each line's member to the object's parameter list (setParamCache), so
// that the core keeps it equal to the value at the frame time. Two more passes
// answer for a bound member (paramName, givenValue, isGiven) and refresh
// members that hold the given value itself (readGivenValues).
//
// A line is: a type method with the name, the default (value types always
// have one; textures may), the description (optional); then, in any order,
// .hint(text), .list() (a list of any length), .count(n) (a list of exactly
// n), .bind(member). Its work is done at the end of the statement. A member
// is a data member of the class or of a base (&C::m); lines of the block
// p.record(&C::fields) bind the fields of that record member
// (&Fields::f). A member's type must suit the parameter (int for Int and
// Bool, CharString for String, an interface pointer for textures and
// plug-ins, ...: a wrong type does not compile).
// A TeskPluginParameter* member of any line holds the value the scene gave
// (null when none), for parameters read whole (lists); readGivenValues
// refreshes it. An output texture binds a member object that is the
// PluginInterface other plug-ins reach as that output.
//
// Threads: the passes run at load, construction and set-up time, on one
// thread per object; none belongs on a shading path.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/PluginBase.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParameterType.h"

#include <concepts>
#include <type_traits>

namespace TUtils {

class CharString;
class TeskParameterList;
class TeskParameterListDesc;
class TeskPluginList;
class TeskPluginParameter;

// What one line declares.
struct ParamLineSpec {
  const char* name = nullptr;
  int type = PARAM_INT;
  int count = -1;
  const char* description = nullptr;
  const char* hint = nullptr;
  bool hasDefault = false;
  int intDefault = 0;
  float floatDefault = 0;
  double doubleDefault = 0;
  float valueDefault[4] = {};  // vector, colour or colour with alpha
  Matrix matrixDefault;
  Transform transformDefault;
  int transformFlag = 0;  // what a transform parameter is registered with (.flag)
  const char* stringDefault = nullptr;
  PluginInterfaceId interfaceId = 0;
};

// The member a line binds: its address and how the core binds it (null: a
// member that holds the given value itself).
struct ParamMember {
  void* address = nullptr;
  int (*bind)(TeskParameterList& list, const char* name, void* address) = nullptr;
};

// One run of a class's lines.
class ParamPass {
public:
  enum Mode { registering, binding, finding, readingGiven };

  static ParamPass toRegister(TeskParameterListDesc& desc) { return ParamPass(registering, &desc, nullptr); }
  static ParamPass toBind(TeskParameterList& list) { return ParamPass(binding, nullptr, &list); }
  static ParamPass toFind(const void* member) {
    ParamPass pass(finding, nullptr, nullptr);
    pass.target = member;
    return pass;
  }
  static ParamPass toReadGiven(TeskParameterList& list) { return ParamPass(readingGiven, nullptr, &list); }

  Mode getMode() const { return mode; }
  // The name of the line whose member was to be found, or null.
  const char* foundName() const { return found; }
  // The value given in `list` for the line whose member was to be found,
  // or null (not given, no such line, or no list).
  TeskPluginParameter* givenIn(TeskParameterList* list) const;
  // Does one line's work for this pass.
  void run(const ParamLineSpec& line, const ParamMember& member);

private:
  ParamPass(Mode mode, TeskParameterListDesc* desc, TeskParameterList* list) : mode(mode), desc(desc), list(list) {}
  void registerLine(const ParamLineSpec& line);

  Mode mode;
  TeskParameterListDesc* desc;
  TeskParameterList* list;
  const void* target = nullptr;
  const char* found = nullptr;
};

// The core's binding of each member type (ParamBlock.cpp).
namespace parambind {
int value(TeskParameterList& l, const char* name, int* m);
int value(TeskParameterList& l, const char* name, float* m);
int value(TeskParameterList& l, const char* name, double* m);
int value(TeskParameterList& l, const char* name, TUtils::Color* m);
int value(TeskParameterList& l, const char* name, TUtils::AColor* m);
int value(TeskParameterList& l, const char* name, TUtils::Vector* m);
int value(TeskParameterList& l, const char* name, TUtils::Matrix* m);
int value(TeskParameterList& l, const char* name, TUtils::Transform* m);
int value(TeskParameterList& l, const char* name, TUtils::TraceTransform* m);
int value(TeskParameterList& l, const char* name, CharString* m);
int value(TeskParameterList& l, const char* name, PluginBase** m);
int value(TeskParameterList& l, const char* name, TeskPluginList* m);
int interface(TeskParameterList& l, const char* name, void* m, void (*store)(void*, PluginInterface*), int guardedType);
int output(TeskParameterList& l, const char* name, PluginInterface* part);

template <class M>
constexpr bool isInterfacePointer() {
  if constexpr (std::is_pointer_v<M> && std::is_class_v<std::remove_pointer_t<M>>)
    return std::is_base_of_v<PluginInterface, std::remove_pointer_t<M>>;
  else
    return false;
}

// Whether a member of type M may hold a parameter of `type` (-1: a parameter
// of any type that is not an output).
template <class M>
constexpr bool suits(int type) {
  if constexpr (std::is_same_v<M, TeskPluginParameter*>) {
    return true;
  } else {
    constexpr bool reference = std::is_same_v<M, PluginBase*> || isInterfacePointer<M>();
    constexpr bool list = std::is_same_v<M, TeskPluginList>;
    constexpr bool text = std::is_same_v<M, CharString>;
    constexpr bool plain = std::is_same_v<M, int> || std::is_same_v<M, float> || std::is_same_v<M, double> ||
                           std::is_same_v<M, TUtils::Vector> || std::is_same_v<M, TUtils::Color> ||
                           std::is_same_v<M, TUtils::AColor> || std::is_same_v<M, TUtils::Matrix> ||
                           std::is_same_v<M, TUtils::Transform> || std::is_same_v<M, TUtils::TraceTransform>;
    bool part = false;
    if constexpr (std::is_class_v<M> && !list && !text) part = std::is_base_of_v<PluginInterface, M>;
    switch (type) {
      case -1: return reference || list || text || plain;
      case PARAM_INT:
      case PARAM_BOOL: return std::is_same_v<M, int>;
      case PARAM_FLOAT: return std::is_same_v<M, float>;
      case PARAM_DOUBLE: return std::is_same_v<M, double>;
      case PARAM_VECTOR: return std::is_same_v<M, TUtils::Vector>;
      case PARAM_COLOR: return std::is_same_v<M, TUtils::Color>;
      case PARAM_ACOLOR: return std::is_same_v<M, TUtils::AColor>;
      case PARAM_MATRIX: return std::is_same_v<M, TUtils::Matrix>;
      case PARAM_TRANSFORM: return std::is_same_v<M, TUtils::Transform> || std::is_same_v<M, TUtils::TraceTransform>;
      case PARAM_STRING: return text;
      case PARAM_PLUGIN: return reference || list;
      case PARAM_LIST: return list;
      case PARAM_TEXTURE:
      case PARAM_TEXTURE_FLOAT:
      case PARAM_TEXTURE_INT:
      case PARAM_TEXTURE_VECTOR:
      case PARAM_TEXTURE_MATRIX:
      case PARAM_TEXTURE_TRANSFORM: return reference;
      default: return type >= PARAM_OUTPUT_TEXTURE && type <= PARAM_OUTPUT_TEXTURE_TRANSFORM && part;
    }
  }
}

template <class M>
ParamMember member(M* address) {
  ParamMember m;
  m.address = address;
  if constexpr (std::is_same_v<M, TeskPluginParameter*>) {
    // read by the given-value pass
  } else if constexpr (isInterfacePointer<M>()) {
    m.bind = [](TeskParameterList& l, const char* name, void* a) {
      return interface(l, name, a, [](void* slot, PluginInterface* i) { *static_cast<M*>(slot) = static_cast<M>(i); },
                       guardedParameterType<std::remove_pointer_t<M>>());
    };
  } else if constexpr (std::is_same_v<M, TeskPluginList> || std::is_same_v<M, CharString> ||
                       !std::is_class_v<M> || !std::is_base_of_v<PluginInterface, M>) {
    m.bind = [](TeskParameterList& l, const char* name, void* a) { return value(l, name, static_cast<M*>(a)); };
  } else {
    m.bind = [](TeskParameterList& l, const char* name, void* a) { return output(l, name, static_cast<M*>(a)); };
  }
  return m;
}
}  // namespace parambind

// One line: made by a type method, completed by the modifiers, run at the
// end of the statement.
template <class Owner, int Type>
class ParamLine {
public:
  ParamLine(ParamPass& pass, Owner* owner, const ParamLineSpec& spec) : spec(spec), pass(pass), owner(owner) {}
  ~ParamLine() { pass.run(spec, bound); }
  ParamLine(const ParamLine&) = delete;
  ParamLine& operator=(const ParamLine&) = delete;

  ParamLine& hint(const char* text) {
    spec.hint = text;
    return *this;
  }
  // A list of any length.
  ParamLine& list() {
    spec.count = 0;
    return *this;
  }
  // A list of exactly n values.
  ParamLine& count(int n) {
    spec.count = n;
    return *this;
  }
  // The flag a transform is registered with (the core's; the plug-in reads
  // it back with TeskParameterListDesc::getTransformFlag).
  ParamLine& flag(int f)
    requires(Type == PARAM_TRANSFORM)
  {
    spec.transformFlag = f;
    return *this;
  }
  template <class M, class C>
    requires std::derived_from<Owner, C>
  ParamLine& bind(M C::*m) {
    static_assert(parambind::suits<M>(Type), "the member's type cannot hold this parameter");
    if (owner && pass.getMode() != ParamPass::registering) bound = parambind::member(&(static_cast<C&>(*owner).*m));
    return *this;
  }
private:
  ParamLineSpec spec;
  ParamPass& pass;
  Owner* owner;
  ParamMember bound;
};

template <class Owner>
class ParamBlock {
public:
  ParamBlock(ParamPass& pass, Owner* owner) : pass(&pass), owner(owner) {}
  // A derived class's block handed to its base's lines.
  template <class Derived>
    requires std::derived_from<Derived, Owner>
  ParamBlock(const ParamBlock<Derived>& derived) : pass(derived.pass), owner(derived.owner) {}

  template <int Type>
  using Line = ParamLine<Owner, Type>;

  // The lines of a record member: their members are the record's fields.
  template <class R, class C>
    requires std::derived_from<Owner, C>
  ParamBlock<R> record(R C::*member) const {
    return ParamBlock<R>(*pass, owner && pass->getMode() != ParamPass::registering
                                    ? &(static_cast<C&>(*owner).*member) : nullptr);
  }

  // The lines of element i of an array member of records (one group of
  // parameters per index).
  template <class R, size_t N, class C>
    requires std::derived_from<Owner, C>
  ParamBlock<R> element(R (C::*member)[N], size_t i) const {
    return ParamBlock<R>(*pass, owner && pass->getMode() != ParamPass::registering
                                    ? &(static_cast<C&>(*owner).*member)[i] : nullptr);
  }

  Line<PARAM_INT> Int(const char* name, int def, const char* description = nullptr) {
    ParamLineSpec s = spec(name, PARAM_INT, description);
    s.intDefault = def;
    return {*pass, owner, s};
  }
  Line<PARAM_BOOL> Bool(const char* name, bool def, const char* description = nullptr) {
    ParamLineSpec s = spec(name, PARAM_BOOL, description);
    s.intDefault = def ? 1 : 0;
    return {*pass, owner, s};
  }
  Line<PARAM_FLOAT> Float(const char* name, float def, const char* description = nullptr) {
    ParamLineSpec s = spec(name, PARAM_FLOAT, description);
    s.floatDefault = def;
    return {*pass, owner, s};
  }
  Line<PARAM_DOUBLE> Double(const char* name, double def, const char* description = nullptr) {
    ParamLineSpec s = spec(name, PARAM_DOUBLE, description);
    s.doubleDefault = def;
    return {*pass, owner, s};
  }
  Line<PARAM_VECTOR> Vector(const char* name, const TUtils::Vector& def, const char* description = nullptr) {
    return {*pass, owner, valueSpec(name, PARAM_VECTOR, description, def.x, def.y, def.z, 0)};
  }
  Line<PARAM_COLOR> Color(const char* name, const TUtils::Color& def, const char* description = nullptr) {
    return {*pass, owner, valueSpec(name, PARAM_COLOR, description, def.r, def.g, def.b, 0)};
  }
  Line<PARAM_ACOLOR> AColor(const char* name, const TUtils::AColor& def, const char* description = nullptr) {
    return {*pass, owner, valueSpec(name, PARAM_ACOLOR, description, def.color.r, def.color.g, def.color.b, def.alpha)};
  }
  Line<PARAM_MATRIX> Matrix(const char* name, const TUtils::Matrix& def, const char* description = nullptr) {
    ParamLineSpec s = spec(name, PARAM_MATRIX, description);
    s.matrixDefault = def;
    return {*pass, owner, s};
  }
  Line<PARAM_TRANSFORM> Transform(const char* name, const TUtils::Transform& def, const char* description = nullptr) {
    ParamLineSpec s = spec(name, PARAM_TRANSFORM, description);
    s.transformDefault = def;
    return {*pass, owner, s};
  }
  Line<PARAM_STRING> String(const char* name, const char* def, const char* description = nullptr) {
    ParamLineSpec s = spec(name, PARAM_STRING, description);
    s.stringDefault = def;
    return {*pass, owner, s};
  }
  // A reference to another plug-in that answers `iface` (0: any plug-in).
  Line<PARAM_PLUGIN> Plugin(const char* name, PluginInterfaceId iface, const char* description = nullptr) {
    ParamLineSpec s = spec(name, PARAM_PLUGIN, description);
    s.interfaceId = iface;
    return {*pass, owner, s};
  }
  // A list of values of any types, of any length.
  Line<PARAM_LIST> List(const char* name, const char* description = nullptr) {
    ParamLineSpec s = spec(name, PARAM_LIST, description, false);
    s.count = 0;
    return {*pass, owner, s};
  }
  // A parameter of `type` without a declared default, as a rule read whole
  // (a TeskPluginParameter* member).
  Line<-1> Param(const char* name, TeskParameterType type, const char* description = nullptr) {
    return {*pass, owner, spec(name, type, description, false)};
  }

  // Textures, without a default or with one.
  Line<PARAM_TEXTURE> Texture(const char* name, const char* description = nullptr) {
    return {*pass, owner, spec(name, PARAM_TEXTURE, description, false)};
  }
  Line<PARAM_TEXTURE> Texture(const char* name, const TUtils::AColor& def, const char* description = nullptr) {
    return {*pass, owner, valueSpec(name, PARAM_TEXTURE, description, def.color.r, def.color.g, def.color.b, def.alpha)};
  }
  Line<PARAM_TEXTURE_FLOAT> TextureFloat(const char* name, const char* description = nullptr) {
    return {*pass, owner, spec(name, PARAM_TEXTURE_FLOAT, description, false)};
  }
  Line<PARAM_TEXTURE_FLOAT> TextureFloat(const char* name, float def, const char* description = nullptr) {
    ParamLineSpec s = spec(name, PARAM_TEXTURE_FLOAT, description);
    s.floatDefault = def;
    return {*pass, owner, s};
  }
  Line<PARAM_TEXTURE_INT> TextureInt(const char* name, const char* description = nullptr) {
    return {*pass, owner, spec(name, PARAM_TEXTURE_INT, description, false)};
  }
  Line<PARAM_TEXTURE_INT> TextureInt(const char* name, int def, const char* description = nullptr) {
    ParamLineSpec s = spec(name, PARAM_TEXTURE_INT, description);
    s.intDefault = def;
    return {*pass, owner, s};
  }
  Line<PARAM_TEXTURE_VECTOR> TextureVector(const char* name, const char* description = nullptr) {
    return {*pass, owner, spec(name, PARAM_TEXTURE_VECTOR, description, false)};
  }
  Line<PARAM_TEXTURE_VECTOR> TextureVector(const char* name, const TUtils::Vector& def,
                                           const char* description = nullptr) {
    return {*pass, owner, valueSpec(name, PARAM_TEXTURE_VECTOR, description, def.x, def.y, def.z, 0)};
  }
  Line<PARAM_TEXTURE_MATRIX> TextureMatrix(const char* name, const char* description = nullptr) {
    return {*pass, owner, spec(name, PARAM_TEXTURE_MATRIX, description, false)};
  }
  Line<PARAM_TEXTURE_TRANSFORM> TextureTransform(const char* name, const char* description = nullptr) {
    return {*pass, owner, spec(name, PARAM_TEXTURE_TRANSFORM, description, false)};
  }
  Line<PARAM_TEXTURE_TRANSFORM> TextureTransform(const char* name, const TUtils::Transform& def,
                                                 const char* description = nullptr) {
    ParamLineSpec s = spec(name, PARAM_TEXTURE_TRANSFORM, description);
    s.transformDefault = def;
    return {*pass, owner, s};
  }

  // Outputs, which other plug-ins reference as "object::name".
  Line<PARAM_OUTPUT_TEXTURE> OutputTexture(const char* name, const char* description = nullptr) {
    return {*pass, owner, spec(name, PARAM_OUTPUT_TEXTURE, description, false)};
  }
  Line<PARAM_OUTPUT_TEXTURE_FLOAT> OutputTextureFloat(const char* name, const char* description = nullptr) {
    return {*pass, owner, spec(name, PARAM_OUTPUT_TEXTURE_FLOAT, description, false)};
  }
  Line<PARAM_OUTPUT_TEXTURE_INT> OutputTextureInt(const char* name, const char* description = nullptr) {
    return {*pass, owner, spec(name, PARAM_OUTPUT_TEXTURE_INT, description, false)};
  }
  Line<PARAM_OUTPUT_TEXTURE_VECTOR> OutputTextureVector(const char* name, const char* description = nullptr) {
    return {*pass, owner, spec(name, PARAM_OUTPUT_TEXTURE_VECTOR, description, false)};
  }
  Line<PARAM_OUTPUT_TEXTURE_MATRIX> OutputTextureMatrix(const char* name, const char* description = nullptr) {
    return {*pass, owner, spec(name, PARAM_OUTPUT_TEXTURE_MATRIX, description, false)};
  }
  Line<PARAM_OUTPUT_TEXTURE_TRANSFORM> OutputTextureTransform(const char* name, const char* description = nullptr) {
    return {*pass, owner, spec(name, PARAM_OUTPUT_TEXTURE_TRANSFORM, description, false)};
  }

private:
  template <class>
  friend class ParamBlock;

  static ParamLineSpec spec(const char* name, int type, const char* description, bool hasDefault = true) {
    ParamLineSpec s;
    s.name = name;
    s.type = type;
    s.description = description;
    s.hasDefault = hasDefault;
    return s;
  }
  static ParamLineSpec valueSpec(const char* name, int type, const char* description, float a, float b, float c,
                                 float d) {
    ParamLineSpec s = spec(name, type, description);
    s.valueDefault[0] = a;
    s.valueDefault[1] = b;
    s.valueDefault[2] = c;
    s.valueDefault[3] = d;
    return s;
  }

  ParamPass* pass;
  Owner* owner;
};

// A class that declares its parameters: `static void declareParams(ParamBlock<P> p)`
// (inherited from a base class when it adds none).
template <class P>
concept DeclaresParams = requires(ParamBlock<P> p) { P::declareParams(p); };

// Fills `desc` with the class's parameters, in line order.
template <DeclaresParams P>
void registerParamBlock(TeskParameterListDesc& desc) {
  ParamPass pass = ParamPass::toRegister(desc);
  P::declareParams(ParamBlock<P>(pass, nullptr));
}

// Binds every member of `plugin` that a line names (nothing without a parameter list).
template <DeclaresParams P>
void bindParamBlock(P& plugin) {
  if (!plugin.paramList) return;
  ParamPass pass = ParamPass::toBind(*plugin.paramList);
  P::declareParams(ParamBlock<P>(pass, &plugin));
}

// A new object of class P whose members are bound.
template <class P>
P* newBoundPlugin(TeskPluginDesc* desc) {
  P* plugin = new P(desc);
  if constexpr (DeclaresParams<P>) bindParamBlock(*plugin);
  return plugin;
}

// The name of the parameter a line binds to `member` (a member of `plugin`,
// as the line binds it), or null when no line does; for messages.
template <DeclaresParams P, class M>
const char* paramName(P& plugin, const M& member) {
  ParamPass pass = ParamPass::toFind(&member);
  P::declareParams(ParamBlock<P>(pass, &plugin));
  return pass.foundName();
}

// The value the scene gave for the parameter bound to `member`, or null:
// not given, or no line binds it.
template <DeclaresParams P, class M>
TeskPluginParameter* givenValue(P& plugin, const M& member) {
  ParamPass pass = ParamPass::toFind(&member);
  P::declareParams(ParamBlock<P>(pass, &plugin));
  return pass.givenIn(plugin.paramList);
}

// Whether the scene gave the parameter bound to `member` (else its default holds).
template <DeclaresParams P, class M>
bool isGiven(P& plugin, const M& member) {
  return givenValue(plugin, member) != nullptr;
}

// Sets every TeskPluginParameter* member a line names to the value the scene gave now.
template <DeclaresParams P>
void readGivenValues(P& plugin) {
  if (!plugin.paramList) return;
  ParamPass pass = ParamPass::toReadGiven(*plugin.paramList);
  P::declareParams(ParamBlock<P>(pass, &plugin));
}

}  // namespace TUtils
