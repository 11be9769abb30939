/*
 * Calls published functions and reads or sets published properties of an object by name, from text
 * arguments to a text answer. callHostFunction and hostProperty both find the interface with
 * interfaceWith, turn text into typed values with parseValue and go through invoke, which puts a
 * failure in `why` and formats the result. A property name that no interface publishes is tried as
 * a node parameter of the object's blocks, and that path works on the block directly, without
 * invoke.
 */
#include "platform/host/HostFunctionCall.h"

#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/ScriptListener.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// The interface of the object's class that publishes `name` as a function
// (or, with `property`, as a property).
FPInterface* interfaceWith(Animatable* obj, ClassDesc* cd, const std::string& name, bool property) {
  // The first interface in the class's order that has the name wins; with a null cd nothing is
  // searched.
  for (int i = 0; cd && i < cd->NumInterfaces(); i++) {
    FPInterfaceDesc* d = cd->GetInterfaceAt(i)->GetDesc();
    if (property ? !d->property(name.c_str()) : !d->function(name.c_str())) continue;
    // A plain interface is its own description, so d can be called directly. A mixin's calls need
    // the object's own part, and if the object answers none the search goes on.
    if (!(d->flags & FP_MIXIN)) return d;
    // A mixin answers its FPMixinInterface part, an FPInterface.
    if (BaseInterface* fpi = obj->GetInterface(d->ID)) return static_cast<FPInterface*>(fpi);
  }
  return nullptr;
}

// v may be written even when the answer is false, so it counts only on true.
bool parseValue(const std::string& text, ParamType2 type, HostScene* scene, FPValue& v) {
  char* end = nullptr;
  switch (type) {
    case TYPE_INT: {
      const long n = std::strtol(text.c_str(), &end, 10);
      v = FPValue::Int(int(n));
      // On empty text strtol leaves end at the terminator, just as after a full parse, hence the
      // separate test for empty; "12x" stops at the x and is refused.
      return !text.empty() && *end == 0 && n >= INT32_MIN && n <= INT32_MAX;
    }
    case TYPE_FLOAT: v = FPValue::Float(std::strtof(text.c_str(), &end)); return !text.empty() && *end == 0;
    case TYPE_BOOL:
      if (text != "true" && text != "false") return false;
      v = FPValue::Bool(text == "true");
      return true;
    case TYPE_STRING: v = FPValue::String(text); return true;
    case TYPE_INODE: {
      HostSceneNode* n = scene ? scene->find(text) : nullptr;
      v = FPValue::Node(n);
      return n != nullptr;
    }
    case TYPE_INODE_TAB: {
      std::vector<INode*> nodes;
      std::stringstream in(text);
      // "A,B" is looked up as two nodes and empty text gives an empty list; one unknown name
      // refuses the whole list.
      for (std::string name; std::getline(in, name, ',');) {
        HostSceneNode* n = scene ? scene->find(name) : nullptr;
        if (!n) return false;
        nodes.push_back(n);
      }
      v = FPValue::Nodes(nodes);
      return true;
    }
    default: return false;
  }
}

const char* typeName(ParamType2 t) {
  switch (t) {
    case TYPE_INT: return "integer";
    case TYPE_FLOAT: return "float";
    case TYPE_BOOL: return "bool (true or false)";
    case TYPE_STRING: return "string";
    case TYPE_INODE: return "node of the scene";
    case TYPE_INODE_TAB: return "list of nodes of the scene";
    default: return "value of a type hostprobe cannot write";
  }
}

bool invoke(FPInterface* fpi, FunctionID id, const std::string& what, FPParams* params, std::string& answer,
            std::string& why) {
  FPValue result;
  const FPStatus s = fpi->Invoke(id, result, params);
  // A runtime error stops the script whatever the function answered.
  if (const std::string error = takeScriptRuntimeError(); !error.empty()) {
    why = what + ": runtime error: " + error;
    return false;
  }
  if (s != FPS_OK) {
    why = what + " answered " + std::to_string(s);
    return false;
  }
  answer = formatFPValue(result);
  return true;
}

}  // namespace

std::string formatFPValue(const FPValue& v) {
  char text[64];
  switch (v.type) {
    case TYPE_INT: return std::to_string(v.i);
    // %g keeps six significant digits: 1234567 reads 1.23457e+06.
    case TYPE_FLOAT: std::snprintf(text, sizeof text, "%g", double(v.f)); return text;
    case TYPE_BOOL: return v.i ? "true" : "false";
    case TYPE_STRING: return "\"" + v.s + "\"";
    case TYPE_INODE: return v.n ? v.n->GetName() : "undefined";
    case TYPE_INODE_TAB: {
      std::string s = "[";
      for (size_t i = 0; i < v.nodes.size(); i++) s += (i ? ", " : "") + std::string(v.nodes[i] ? v.nodes[i]->GetName() : "undefined");
      return s + "]";
    }
    default: return "undefined";
  }
}

bool callHostFunction(Animatable* obj, ClassDesc* cd, const std::string& name, const std::vector<std::string>& args,
                      HostScene* scene, std::string& answer, std::string& why) {
  FPInterface* fpi = interfaceWith(obj, cd, name, false);
  if (!fpi) {
    why = "-call: no published function \"" + name + "\"";
    return false;
  }
  const FPFunctionDef* f = fpi->GetDesc()->function(name.c_str());
  if (f->flags & FP_VAR_ARGS) {
    // Each argument as its text reads: an integer, a float, else a string.
    FPParams params;
    for (const std::string& a : args) {
      FPValue v;
      // The order of the attempts decides the type: "3" is an integer, "3.5" a float, and "true"
      // or a name like Box01 a string, since a variable list declares no types to read them by.
      if (!parseValue(a, TYPE_INT, scene, v) && !parseValue(a, TYPE_FLOAT, scene, v)) v = FPValue::String(a);
      params.push_back(v);
    }
    return invoke(fpi, f->ID, "-call " + name, &params, answer, why);
  }
  if (args.size() != f->params.size()) {
    why = "-call " + name + ": takes " + std::to_string(f->params.size()) + " arguments, not " + std::to_string(args.size());
    return false;
  }
  FPParams params(args.size());
  // All arguments are parsed before the call, so one bad argument means the function is not run.
  // The message counts them from 1.
  for (size_t i = 0; i < args.size(); i++)
    if (!parseValue(args[i], f->params[i].type, scene, params[i])) {
      why = "-call " + name + ": argument " + std::to_string(i + 1) + " (" + f->params[i].internal_name + ") \"" + args[i] +
            "\" is not a " + typeName(f->params[i].type);
      return false;
    }
  return invoke(fpi, f->ID, "-call " + name, &params, answer, why);
}

namespace {

// A node parameter of one of the object's blocks, as the host's scripts
// reach it by its name: "name" reads it, "name=node" sets it to a node of
// the scene ("undefined" clears it). Null block when the object has none
// of that name.
IParamBlock2* nodeParameter(Animatable* obj, const std::string& name, ParamID& id) {
  for (int i = 0; obj && i < obj->NumParamBlocks(); i++) {
    IParamBlock2* b = obj->GetParamBlock(i);
    // A null block gives index -1 and is passed over before b is used again. A parameter of the
    // right name but another type is passed over too, and the following blocks are still searched.
    const int index = b ? b->GetDesc()->NameToIndex(name.c_str()) : -1;
    if (index < 0 || b->GetDesc()->paramDef(index).type != TYPE_INODE) continue;
    id = b->GetDesc()->paramDef(index).ID;
    return b;
  }
  return nullptr;
}

bool nodeProperty(IParamBlock2* b, ParamID id, const std::string& spec, HostScene* scene, std::string& answer,
                  std::string& why) {
  const size_t eq = spec.find('=');
  const std::string name = spec.substr(0, eq);
  if (eq != std::string::npos) {
    const std::string value = spec.substr(eq + 1);
    INode* node = nullptr;
    // "undefined" skips the lookup and leaves node null, which is what clears the parameter; other
    // text has to name a node.
    if (value != "undefined" && !(node = scene ? scene->find(value) : nullptr)) {
      why = "-prop " + name + ": \"" + value + "\" is not a node of the scene";
      return false;
    }
    b->SetValue(id, 0, node);
  }
  // Read from the block after a set, so the answer shows what the block now holds, not what was
  // asked for.
  INode* now = b->GetINode(id, 0);
  answer = now ? now->GetName() : "undefined";
  return true;
}

}  // namespace

bool hostProperty(Animatable* obj, ClassDesc* cd, const std::string& spec, HostScene* scene, std::string& answer,
                  std::string& why) {
  const size_t eq = spec.find('=');
  const std::string name = spec.substr(0, eq);
  FPInterface* fpi = interfaceWith(obj, cd, name, true);
  ParamID nodeID = 0;
  // A published property goes first: a block's parameter of the same name is reached only when no
  // interface has it.
  if (!fpi)
    if (IParamBlock2* b = nodeParameter(obj, name, nodeID)) return nodeProperty(b, nodeID, spec, scene, answer, why);
  if (!fpi) {
    why = "-prop: no published property \"" + name + "\"";
    return false;
  }
  const FPPropDef* p = fpi->GetDesc()->property(name.c_str());
  if (eq != std::string::npos) {
    if (p->setter_ID == FP_NO_FUNCTION) {
      why = "-prop " + name + ": the property is read-only";
      return false;
    }
    FPParams value(1);
    if (!parseValue(spec.substr(eq + 1), p->prop_type, scene, value[0])) {
      why = "-prop " + name + ": \"" + spec.substr(eq + 1) + "\" is not a " + typeName(p->prop_type);
      return false;
    }
    // The setter's own answer is dropped. The getter below runs after a set as well as for a plain
    // read, so "size=5" answers what size reads as afterwards.
    std::string ignored;
    if (!invoke(fpi, p->setter_ID, "-prop " + name, &value, ignored, why)) return false;
  }
  return invoke(fpi, p->getter_ID, "-prop " + name, nullptr, answer, why);
}
