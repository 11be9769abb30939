// How the code generator writes MetaSL in the renderer's GLSL dialect: the
// GLSL names of the type codes, the constants of the string keywords, the
// identifier replacements, and how each built-in function, method,
// constructor, state function and state variable is written. Calls are
// written through CallParts, the generator's side of the one call being
// written (its argument list, the object of a method call, the values of a
// state function's arguments). Names with tr_ and TR_ are the host's
// built-ins. No state; any thread.
#pragma once
#include "metasl/backend/CodeWriter.h"

#include <cstdint>
#include <string>
#include <utility>

namespace quarn {

// A type code's GLSL name; colour and spectrum are "tr_Color" when
// colourType is set, else "vec4"; "tr_UnsupportedType" for a code without one.
std::string glslTypeName(int32_t code, bool colourType);
// The constant a string literal with this keyword index is written as
// ("TR_DEFAULT_STRING" outside 0 to 41).
const char* keywordConstant(int32_t keywordId);
// The identifier replacements in their order (13 pairs: "input" first).
constexpr int kRenameCount = 13;
extern const std::pair<const char*, const char*> kIdentifierRenames[kRenameCount];
// A state variable reference's text ("state." and the member, but dot_nd and ray_shader).
std::string stateVariableText(const std::string& name);
// The matrix of the transform from one space to another, given as keyword
// indices (world 11, object 10, internal 9, camera 12; anything else, or a
// missing keyword, gives the identity "mat4(1.0)").
std::string transformMatrixText(int32_t from, int32_t to);

// How a call's argument list is written: all arguments, at most `limit`
// (truncate; 0 writes the method's object alone), or joined by " / " (divide).
struct ArgumentOptions {
  bool truncate = false;
  int limit = 0;
  bool divide = false;
};

// The generator's side of one call.
class CallParts {
public:
  // "(", the pending object if any, the arguments as the options say, ")";
  // "()" when the call has no argument node.
  virtual void writeArguments(const ArgumentOptions& options) = 0;
  // The same list written with the context the call was entered with (a
  // Spectrum constructor's).
  virtual void writeArgumentsInCallersContext() = 0;
  virtual bool hasArguments() = 0;
  // A method call's object, and forgetting it unwritten.
  virtual void writeObject() = 0;
  virtual void clearObject() = 0;
  // A state function's argument i as a string keyword's index, -1 when it
  // is missing or no string literal; and writing its last argument (false,
  // writing nothing, when it has none).
  virtual int32_t argumentKeyword(int i) = 0;
  virtual bool writeLastArgument() = 0;

protected:
  ~CallParts() = default;
};

void writeFunctionCall(CodeWriter& writer, const std::string& name, CallParts& call);
void writeMethodCall(CodeWriter& writer, const std::string& name, CallParts& call);
// typeCode and typeName: the constructed type's code and, for a user type
// (123), its GLSL name.
void writeConstructorCall(CodeWriter& writer, int32_t typeCode, const std::string& typeName, CallParts& call);
void writeStateFunctionCall(CodeWriter& writer, const std::string& name, CallParts& call);

}  // namespace quarn
