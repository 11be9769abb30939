/*
 * Walks glslang's syntax tree of a shader and emits bytecode for a stack machine, returning the
 * built shader or one line of error text. A first pass finds the outputs, numbers the functions
 * and declares the uniforms; only then are the bodies emitted, so a call may come before its
 * callee. Expressions leave their result on the machine's stack and statements leave the stack as
 * they found it, a balance the emitting methods must keep. Other variables get their slot on first
 * use, through maps keyed by symbol id. Refusals are thrown from wherever they arise and become
 * text at the entry point.
 */
#include "platform/glslfront/ShaderEmitter.h"

#include "glsl/shadervm/Opcodes.h"
#include "platform/glslfront/Dialect.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>

namespace glslfront {

namespace {

using namespace glslang;
using namespace shadervm;

// Thrown by value and not derived from std::exception, so emitShader needs a separate catch for
// it, the one that reports a source line.
struct Refused {
  int line;
  std::string construct;
  std::string why;
};

[[noreturn]] void refuse(const TIntermNode* at, std::string construct,
                         std::string why = "not supported by the shader machine") {
  throw Refused{at ? at->getLoc().line : 0, std::move(construct), std::move(why)};
}

// A mat3 gives 9, a vec3 gives 3, a scalar 1. Whether the type is an array does not show in the
// result, so where arrays or structs can occur, isBuffer has to be asked first.
int components(const TType& t) {
  if (t.isMatrix()) return t.getMatrixCols() * t.getMatrixRows();
  return t.getVectorSize();
}
bool isBuffer(const TType& t) { return t.isArray() || t.getBasicType() == EbtStruct; }
bool isFloat(const TType& t) { return t.getBasicType() == EbtFloat; }
// Relies on glslang listing its assignment operators as one unbroken run of the enum.
bool isAssignment(const TIntermBinary* b) { return b->getOp() >= EOpAssign && b->getOp() <= EOpRightShiftAssign; }

// The functions the shader defines, collected before any code is emitted
// (calls may come before the callee), and the outputs it writes anywhere.
class TreeScan : public TIntermTraverser {
public:
  TreeScan() : TIntermTraverser(true, false, false) {}
  // The first vec4 output met becomes the colour, and later mentions of it match by id. The first
  // output that does not fit, be it another vec4 or an array, is kept for run() to refuse. Naming
  // an output is enough; it need not be written.
  void visitSymbol(TIntermSymbol* s) override {
    const TStorageQualifier q = s->getQualifier().storage;
    const TType& t = s->getType();
    const bool vec4 = !t.isArray() && t.getBasicType() == EbtFloat && t.getVectorSize() == 4 && !t.isMatrix();
    // gl_FragColor, or a shader's own `out vec4` (GLSL 1.30 and later).
    if ((q == EvqFragColor || q == EvqVaryingOut) && vec4 && (!colour || colour->getId() == s->getId())) colour = s;
    else if ((q == EvqFragColor || q == EvqVaryingOut) && !extraOutput) extraOutput = s;
    if (q == EvqFragDepth) depth = s;
  }
  TIntermSymbol* colour = nullptr;
  TIntermSymbol* depth = nullptr;
  TIntermSymbol* extraOutput = nullptr;  // a second or non-vec4 output the machine has no binding for
};

// The index is the function's place in the order of emission, which is what a call instruction
// carries. The qualifiers stand in parameter order, and call() reads them to decide which
// arguments are stored back.
struct FunctionInfo {
  int index;
  TIntermAggregate* node;
  std::vector<TStorageQualifier> qualifiers;
};

// Serves one tree and one run(), because the writer and the maps keep what they gathered. The
// globals and struct codes hold for the whole shader, while the locals start afresh with each
// function.
class Emitter {
public:
  explicit Emitter(const TIntermediate& tree) : tree_(tree) {}
  std::unique_ptr<BuiltShader> run();

private:
  // One stage on the way from a variable to the part being assigned. Constant and Mask use the
  // value; Dynamic uses the index expression, which is null for the other two. A Mask holds the
  // component count from bit 8 up and two bits for each component below.
  struct Step {
    enum Kind { Constant, Dynamic, Mask } kind;
    int value;
    TIntermTyped* index;
  };
  struct Loop {
    BytecodeWriter::Label breakTo, continueTo;
  };
  enum class Place { Local, Global, Builtin, Constant };
  // The index is -1 for Builtin and Constant, which have no slot to load from; the builtin pointer
  // is set for Builtin alone.
  struct Resolved {
    Place place;
    int index;
    const BuiltinVariable* builtin;
  };

  // Types and variables.
  int16_t typeCode(const TType& t, const TIntermNode* at);
  int16_t structCode(const TType& t, const TIntermNode* at);
  uint32_t arrayLength(const TType& t, const TIntermNode* at);
  VarDesc describe(const TType& t, const std::string& name, const TIntermNode* at, uint32_t flags = 0,
                   std::vector<uint8_t> initial = {});
  Resolved resolve(TIntermSymbol* s);
  int global(TIntermSymbol* s, uint32_t flags, std::vector<uint8_t> initial, int binding = -1,
             uint32_t forcedLength = 0);
  uint32_t uniformFlags(const TType& t, const std::string& name) const;

  // Values.
  void value(TIntermTyped* n);
  void pushScalar(const TConstUnion& c);
  void pushConstant(const TType& t, const TConstUnionArray& c, int& k, const TIntermNode* at);
  void pushZero(const TType& t, const TIntermNode* at);
  // Arrays and structs are dropped with a different opcode from scalars, vectors and matrices, so
  // the type passed must be that of the value on top.
  void pop(const TType& t) { w_.op(isBuffer(t) ? 14 : kOpPop); }
  void splat(int n, TBasicType base);
  void convert(TBasicType from, TBasicType to, int n, const TIntermNode* at);
  void construct(TIntermAggregate* a);
  void binary(TIntermBinary* b);
  void arithmetic(const TIntermTyped* at, TOperator op, TIntermTyped* l, TIntermTyped* r);
  void compare(const TIntermTyped* at, TOperator op, TIntermTyped* l, TIntermTyped* r);
  void unary(TIntermUnary* u);
  void aggregate(TIntermAggregate* a);
  void texture(TIntermAggregate* a);
  void access(TIntermBinary* b);
  void pushIndex(TIntermTyped* index);
  void shortCircuit(TIntermBinary* b);
  void call(TIntermAggregate* a, bool want);
  void assign(TIntermBinary* b, bool want);
  void incDec(TIntermUnary* u, bool want);
  void store(TIntermTyped* lvalue);
  TIntermSymbol* lvalueSteps(TIntermTyped* lvalue, std::vector<Step>& steps);

  // Statements.
  void statement(TIntermNode* n);
  void selection(TIntermSelection* s, bool isValue);
  void loop(TIntermLoop* l);
  void branch(TIntermBranch* b);
  void function(const FunctionInfo& f, bool entry);

  const TIntermediate& tree_;
  BytecodeWriter w_;
  std::map<const TTypeList*, int16_t> structs_;
  std::map<long long, int> globals_;
  std::map<long long, int> locals_;
  std::map<std::string, FunctionInfo> functions_;
  std::vector<TIntermNode*> globalInitialisers_;
  std::vector<Loop> loops_;
  TreeScan scan_;
  int colourGlobal_ = -1;
  int depthGlobal_ = -1;
  bool entry_ = false;
  bool closures_ = false;
};

// Tells whether emitting a node twice could change the result: in a[i++] += 1 the target is both
// read and stored, which would step i twice. It errs on the careful side, since a function call
// counts whatever the callee does. A null node has no effects.
bool hasSideEffects(TIntermNode* n) {
  struct Finder : TIntermTraverser {
    bool found = false;
    bool visitBinary(TVisit, TIntermBinary* b) override {
      if (isAssignment(b)) found = true;
      return !found;
    }
    bool visitUnary(TVisit, TIntermUnary* u) override {
      const TOperator op = u->getOp();
      if (op == EOpPreIncrement || op == EOpPreDecrement || op == EOpPostIncrement || op == EOpPostDecrement)
        found = true;
      return !found;
    }
    bool visitAggregate(TVisit, TIntermAggregate* a) override {
      if (a->getOp() == EOpFunctionCall) found = true;
      return !found;
    }
  } finder;
  if (n) n->traverse(&finder);
  return finder.found;
}

// A function's name without glslang's parameter signature.
std::string plain(const std::string& mangled) { return mangled.substr(0, mangled.find('(')); }

// The cast to unsigned char matters: std::tolower is undefined for a negative char other than EOF.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The opcodes run by size within each base type, so ivec3 gives 55 + 3 - 2 = 56. The size must be
// 2 to 4: the ranges adjoin, and a bool vector of 5 would yield 61, the first matrix constructor.
uint8_t vectorConstructor(TBasicType base, int n) {
  const int first = base == EbtInt ? 55 : base == EbtBool ? 58 : 52;
  return uint8_t(first + n - 2);
}

// --- types and variables ---------------------------------------------------

int16_t Emitter::structCode(const TType& t, const TIntermNode* at) {
  // Types of the same struct share one member list in glslang, so its address serves as the key
  // and each struct is added once. The members are described before addStruct is called, which
  // gives a nested struct its code ahead of the one that holds it.
  const TTypeList* list = t.getStruct();
  if (auto it = structs_.find(list); it != structs_.end()) return it->second;
  std::vector<VarDesc> members;
  for (const TTypeLoc& m : *list) members.push_back(describe(*m.type, std::string(m.type->getFieldName()), at));
  const int16_t code = w_.addStruct(members);
  structs_[list] = code;
  return code;
}

// Gives the code of the type with any array part ignored, so callers strip the array first. Vector
// and matrix codes are computed from the smallest size, so they must stay consecutive: vec4 is
// kTypeVec2 + 2. A break out of the inner or outer switch ends in the refusal at the bottom.
int16_t Emitter::typeCode(const TType& t, const TIntermNode* at) {
  const int n = t.getVectorSize();
  switch (t.getBasicType()) {
    case EbtFloat:
      if (t.isMatrix()) {
        if (t.getMatrixCols() != t.getMatrixRows()) refuse(at, std::string(t.getCompleteString()));
        return int16_t(kTypeMat2 + t.getMatrixCols() - 2);
      }
      return n == 1 ? int16_t(kTypeFloat) : int16_t(kTypeVec2 + n - 2);
    case EbtInt:
      if (t.isMatrix()) break;
      return n == 1 ? int16_t(kTypeInt) : int16_t(kTypeIVec2 + n - 2);
    case EbtBool:
      if (t.isMatrix()) break;
      return n == 1 ? int16_t(kTypeBool) : int16_t(kTypeBVec2 + n - 2);
    case EbtSampler: {
      const TSampler& s = t.getSampler();
      // Only plain float samplers have a code; integer, arrayed, multisample and image types leave
      // the switch here and are refused.
      if (s.isArrayed() || s.isMultiSample() || s.getBasicType() != EbtFloat || s.isImage()) break;
      switch (s.dim) {
        case Esd1D: return s.isShadow() ? int16_t(-81) : int16_t(-85);
        case Esd2D: return s.isShadow() ? int16_t(-80) : int16_t(-84);
        case Esd3D: return -83;
        case EsdCube: return s.isShadow() ? int16_t(-79) : int16_t(-82);
        default: break;
      }
      break;
    }
    case EbtStruct: return structCode(t, at);
    default: break;
  }
  refuse(at, std::string(t.getCompleteString()));
}

// Zero means that the type is not an array, which is why a real array must have a positive length
// or be refused.
uint32_t Emitter::arrayLength(const TType& t, const TIntermNode* at) {
  if (!t.isArray()) return 0;
  if (t.isArrayOfArrays()) refuse(at, "arrays of arrays");
  const int n = t.getOuterArraySize();
  if (n <= 0 || t.isUnsizedArray()) refuse(at, "unsized array");
  return uint32_t(n);
}

// For an array the code is that of its element, and the length is carried separately: vec3 a[4]
// becomes the vec3 code with length 4.
VarDesc Emitter::describe(const TType& t, const std::string& name, const TIntermNode* at, uint32_t flags,
                          std::vector<uint8_t> initial) {
  const uint32_t length = arrayLength(t, at);
  const int16_t code = t.isArray() ? typeCode(TType(t, 0), at) : typeCode(t, at);
  return VarDesc(code, name, length, flags, std::move(initial));
}

// Lays a constant out as one 32-bit word per component in the order glslang keeps them, with no
// padding. Floats are held as doubles in the tree and are narrowed here; a bool becomes 0 or 1. An
// empty array gives no bytes, the case of a uniform without an initialiser.
std::vector<uint8_t> constantBytes(const TConstUnionArray& c) {
  std::vector<uint8_t> bytes(size_t(c.size()) * 4);
  for (int i = 0; i < c.size(); ++i) {
    int32_t word = 0;
    switch (c[i].getType()) {
      case EbtFloat:
      case EbtDouble: {
        const float f = float(c[i].getDConst());
        std::memcpy(&word, &f, 4);
        break;
      }
      case EbtBool: word = c[i].getBConst() ? 1 : 0; break;
      default: word = c[i].getIConst(); break;
    }
    std::memcpy(bytes.data() + 4 * i, &word, 4);
  }
  return bytes;
}

// Decides what the uniform is offered as. Arrays, matrices, the reserved prefixes and the three
// listed names stay plain uniforms; numeric types and the four sampler shapes become tweakable.
// The colour flag also needs a float vector of 3 or 4 and a matching name in any case: a vec3
// BaseColor gets it, a float colorGain does not.
uint32_t Emitter::uniformFlags(const TType& t, const std::string& name) const {
  uint32_t flags = kVarUniform;
  if (t.isArray() || t.isMatrix() || name.rfind("gl_", 0) == 0 || name.rfind("tr_", 0) == 0 ||
      name == "refracted_ior" || name == "incident_ior" || name == "animation_time")
    return flags;
  const TBasicType b = t.getBasicType();
  bool tweak = b == EbtFloat || b == EbtInt || b == EbtBool;
  if (b == EbtSampler) {
    const TSampler& s = t.getSampler();
    tweak = !s.isShadow() && !s.isArrayed() && (s.dim == Esd1D || s.dim == Esd2D || s.dim == Esd3D || s.dim == EsdCube);
  }
  if (!tweak) return flags;
  flags |= kVarTweakable;
  const std::string l = lower(name);
  if (b == EbtFloat && t.getVectorSize() >= 3 &&
      (l.find("color") != std::string::npos || l.find("colour") != std::string::npos))
    flags |= kVarColour;
  return flags;
}

// Declares the symbol on the first call and returns the same index from then on. Flags, initial
// bytes and binding passed by later calls are ignored, so the first caller must pass the right
// ones.
int Emitter::global(TIntermSymbol* s, uint32_t flags, std::vector<uint8_t> initial, int binding,
                    uint32_t forcedLength) {
  if (auto it = globals_.find(s->getId()); it != globals_.end()) return it->second;
  // An unsized built-in array takes the length from the built-in table, as describe() would refuse
  // it for having none.
  VarDesc d = forcedLength && s->getType().isUnsizedArray()
                  ? VarDesc(typeCode(TType(s->getType(), 0), s), std::string(s->getName()), forcedLength)
                  : describe(s->getType(), std::string(s->getName()), s);
  d.flags = flags;
  d.initial = std::move(initial);
  // A built-in with a table length has to be an array; a shader that declares the name as
  // something else stops here.
  if (forcedLength && d.arrayLength == 0) refuse(s, std::string(s->getName()), "has an unexpected type");
  const int index = w_.addGlobal(d);
  if (binding >= 0) w_.bindGlobal(binding, index);
  globals_[s->getId()] = index;
  return index;
}

// Finds where a symbol lives and declares it if this is its first use. The built-in table is asked
// before the storage class, so a known name wins over the way the shader declares it.
Emitter::Resolved Emitter::resolve(TIntermSymbol* s) {
  const std::string name(s->getName());
  if (const BuiltinVariable* b = findBuiltinVariable(name)) {
    // A built-in with a binding gets a global bound to it, yet the result still says Builtin:
    // value() loads it by its id, and store() refuses to write it.
    if (b->binding >= 0) global(s, 0, {}, b->binding, b->arrayLength);
    return {Place::Builtin, -1, b};
  }
  switch (s->getQualifier().storage) {
    case EvqTemporary:
    case EvqIn:
    case EvqOut:
    case EvqInOut:
    case EvqConstReadOnly: {
      // Locals are declared lazily, in the function being emitted. Parameters are already in the
      // map, because function() enters them before the body.
      if (auto it = locals_.find(s->getId()); it != locals_.end()) return {Place::Local, it->second, nullptr};
      const int index = w_.addLocal(describe(s->getType(), name, s));
      locals_[s->getId()] = index;
      return {Place::Local, index, nullptr};
    }
    case EvqGlobal: return {Place::Global, global(s, 0, {}), nullptr};
    case EvqUniform:
      return {Place::Global, global(s, uniformFlags(s->getType(), name), constantBytes(s->getConstArray())), nullptr};
    case EvqConst:
      // A scalar, vector or matrix constant is pushed inline at each use. Arrays and structs get a
      // global holding their bytes, so a use loads that global and does not build the value piece
      // by piece.
      if (!isBuffer(s->getType())) return {Place::Constant, -1, nullptr};
      return {Place::Global, global(s, 0, constantBytes(s->getConstArray())), nullptr};
    case EvqFragColor:
    case EvqVaryingOut:
      // Compared by id, since only the output chosen by the scan has been given a global; run()
      // declares it before the function bodies are emitted.
      if (!scan_.colour || scan_.colour->getId() != s->getId())
        refuse(s, name, "is an output the shader machine has no binding for (it delivers one vec4 colour)");
      return {Place::Global, colourGlobal_, nullptr};
    case EvqFragDepth: return {Place::Global, depthGlobal_, nullptr};
    default: break;
  }
  refuse(s, name, "is an input the shader machine does not serve");
}

// Names of the built-in functions without an opcode, for the refusal.
const char* unsupportedName(TOperator op) {
  switch (op) {
    case EOpTranspose: return "transpose";
    case EOpDeterminant: return "determinant";
    case EOpMatrixInverse: return "inverse";
    case EOpOuterProduct: return "outerProduct";
    case EOpRound: return "round";
    case EOpRoundEven: return "roundEven";
    case EOpTrunc: return "trunc";
    case EOpModf: return "modf";
    case EOpIsNan: return "isnan";
    case EOpIsInf: return "isinf";
    case EOpSinh: return "sinh";
    case EOpCosh: return "cosh";
    case EOpTanh: return "tanh";
    case EOpAsinh: return "asinh";
    case EOpAcosh: return "acosh";
    case EOpAtanh: return "atanh";
    case EOpFloatBitsToInt: return "floatBitsToInt";
    case EOpIntBitsToFloat: return "intBitsToFloat";
    case EOpTextureLod: return "texture lookup with a level of detail";
    case EOpTextureGrad: return "texture lookup with gradients";
    case EOpTextureFetch: return "texelFetch";
    case EOpTextureQuerySize: return "textureSize";
    case EOpTextureOffset: return "texture lookup with an offset";
    case EOpFtransform: return "ftransform";
    default: return "built-in function or operator";
  }
}

// --- values ----------------------------------------------------------------

void Emitter::pushScalar(const TConstUnion& c) {
  // Picks the shortest form for the constant. Integers and bools from 0 to 9 have an opcode each,
  // so 5 becomes 21 + 5 = 26; 10 to 255 take one operand byte; negative and larger values go
  // through pushInt. Among floats only 1.0 has an opcode of its own.
  if (c.getType() == EbtFloat || c.getType() == EbtDouble) {
    const float f = float(c.getDConst());
    if (f == 1.0f) w_.op(32);
    else w_.pushFloat(f);
    return;
  }
  const int32_t v = c.getType() == EbtBool ? (c.getBConst() ? 1 : 0) : c.getIConst();
  if (v == 0) w_.op(21);
  else if (v >= 1 && v <= 9) w_.op(uint8_t(21 + v));
  else if (v > 9 && v < 256) w_.opU8(kOpPushU8, uint8_t(v));
  else w_.pushInt(v);
}

// Pushes a constant of any shape from glslang's flat component list. The cursor k is shared
// through the recursion and moves past what each part used: for a struct of a float and a vec2 the
// float reads component 0, the vec2 reads 1 and 2, and k ends at 3.
void Emitter::pushConstant(const TType& t, const TConstUnionArray& c, int& k, const TIntermNode* at) {
  if (t.isArray()) {
    const TType element(t, 0);
    const uint32_t n = arrayLength(t, at);
    for (uint32_t i = 0; i < n; ++i) pushConstant(element, c, k, at);
    w_.constructArray(typeCode(element, at), uint16_t(n));
    return;
  }
  if (t.getBasicType() == EbtStruct) {
    for (const TTypeLoc& m : *t.getStruct()) pushConstant(*m.type, c, k, at);
    w_.typeCode(kOpConstructStruct, structCode(t, at));
    return;
  }
  const int n = components(t);
  // Checked at each leaf before reading, so a list too short for its type is refused and not read
  // past its end.
  if (k + n > c.size()) refuse(at, "constant", "is shorter than its type");
  if (n == 1) {
    pushScalar(c[k++]);
    return;
  }
  bool same = true;
  for (int i = 1; i < n; ++i) same = same && c[k + i] == c[k];
  if (t.isMatrix()) {
    const int dim = t.getMatrixCols();
    // A diagonal matrix can be built from one operand. In a mat3 the diagonal sits at 0, 4 and 8,
    // the multiples of dim + 1: the first loop wants zeros everywhere else, the second wants 4 and
    // 8 equal to 0. An identity mat3 thus becomes one push and opcode 62 with the counts {1}.
    bool diagonal = true;
    for (int i = 0; i < n; ++i)
      if (i % (dim + 1) != 0) diagonal = diagonal && c[k + i].getDConst() == 0.0;
    for (int i = dim + 1; i < n; i += dim + 1) diagonal = diagonal && c[k + i] == c[k];
    const uint8_t opcode = uint8_t(61 + dim - 2);
    if (diagonal) {
      pushScalar(c[k]);
      w_.construct(opcode, {1});
    } else {
      for (int i = 0; i < n; ++i) pushScalar(c[k + i]);
      w_.construct(opcode, std::vector<uint8_t>(size_t(n), 1));
    }
    k += n;
    return;
  }
  const uint8_t opcode = vectorConstructor(t.getBasicType(), n);
  // Equal components need a single push: vec3(0.5) is one float and opcode 53 with the counts {1},
  // where unequal ones take three pushes and {1, 1, 1}.
  if (same) {
    pushScalar(c[k]);
    w_.construct(opcode, {1});
  } else {
    for (int i = 0; i < n; ++i) pushScalar(c[k + i]);
    w_.construct(opcode, std::vector<uint8_t>(size_t(n), 1));
  }
  k += n;
}

// Mirrors pushConstant for arrays and structs, going down to the leaves and constructing on the
// way back. A scalar or vector needs one instruction whatever its size; a matrix is built from a
// single zero on its diagonal.
void Emitter::pushZero(const TType& t, const TIntermNode* at) {
  if (t.isArray()) {
    const TType element(t, 0);
    const uint32_t n = arrayLength(t, at);
    for (uint32_t i = 0; i < n; ++i) pushZero(element, at);
    w_.constructArray(typeCode(element, at), uint16_t(n));
  } else if (t.getBasicType() == EbtStruct) {
    for (const TTypeLoc& m : *t.getStruct()) pushZero(*m.type, at);
    w_.typeCode(kOpConstructStruct, structCode(t, at));
  } else if (t.isMatrix()) {
    w_.op(21).construct(uint8_t(61 + t.getMatrixCols() - 2), {1});
  } else {
    w_.op(19);
  }
}

// One component on the top becomes n: a vector, or all components of a square matrix.
void Emitter::splat(int n, TBasicType base) {
  // The component must be on top of the stack. A 2x2 matrix takes the first branch as four
  // components. The larger ones build one column, add 2 or 3 more with op 33, and join them: the
  // counts {3, 3, 3} make up the 9 components of a 3x3.
  if (n <= 4) {
    w_.construct(vectorConstructor(base, n), {1});
  } else if (n == 9) {
    w_.construct(53, {1}).op(33).op(33).construct(62, {3, 3, 3});
  } else {
    w_.construct(54, {1}).op(33).op(33).op(33).construct(63, {4, 4, 4, 4});
  }
}

// Converts the n components on top in place. Equal types emit nothing, so callers may call it
// without checking. Only float, int and bool have conversions; the opcode depends on the pair,
// such as 69 for int to float and 68 for bool to float.
void Emitter::convert(TBasicType from, TBasicType to, int n, const TIntermNode* at) {
  if (from == to) return;
  auto known = [](TBasicType b) { return b == EbtFloat || b == EbtInt || b == EbtBool; };
  if (!known(from) || !known(to)) refuse(at, "conversion to or from this type");
  uint8_t opcode = 0;
  if (to == EbtBool) opcode = from == EbtFloat ? 67 : 66;
  else if (to == EbtFloat) opcode = from == EbtInt ? 69 : 68;
  else opcode = from == EbtFloat ? 70 : 71;
  w_.opU8(opcode, uint8_t(n));
}

// Emits an expression so that its result ends on top of the stack. Assignments and increments met
// here are used as values, so they are asked to leave a copy; as statements they take another
// route and leave none.
void Emitter::value(TIntermTyped* n) {
  if (TIntermConstantUnion* c = n->getAsConstantUnion()) {
    int k = 0;
    pushConstant(c->getType(), c->getConstArray(), k, c);
  } else if (TIntermSymbol* s = n->getAsSymbolNode()) {
    const Resolved r = resolve(s);
    switch (r.place) {
      case Place::Local: w_.opU16(kOpLoadLocal, uint16_t(r.index)); break;
      case Place::Global: w_.opU16(kOpLoadGlobal, uint16_t(r.index)); break;
      case Place::Builtin: w_.opU16(3, r.builtin->id); break;
      case Place::Constant: {
        int k = 0;
        pushConstant(s->getType(), s->getConstArray(), k, s);
        break;
      }
    }
  } else if (TIntermBinary* b = n->getAsBinaryNode()) {
    if (isAssignment(b)) assign(b, true);
    else binary(b);
  } else if (TIntermUnary* u = n->getAsUnaryNode()) {
    unary(u);
  } else if (TIntermAggregate* a = n->getAsAggregate()) {
    aggregate(a);
  } else if (TIntermSelection* s = n->getAsSelectionNode()) {
    selection(s, true);
  } else {
    refuse(n, "expression");
  }
}

// Pushes and converts the arguments in order, then joins them. The counts tell the constructor how
// many components each argument brought: vec4(v.xy, 1.0, 0.0) gives {2, 1, 1}.
void Emitter::construct(TIntermAggregate* a) {
  const TType& t = a->getType();
  TIntermSequence& args = a->getSequence();
  if (t.isArray()) {
    const TType element(t, 0);
    for (TIntermNode* arg : args) {
      TIntermTyped* e = arg->getAsTyped();
      value(e);
      // Each element is converted before the next is pushed, because the conversion works on the
      // top of the stack. Struct elements have no conversion and go in as they are.
      if (!isBuffer(element)) convert(e->getType().getBasicType(), element.getBasicType(), components(element), a);
    }
    w_.constructArray(typeCode(element, a), uint16_t(args.size()));
    return;
  }
  if (t.getBasicType() == EbtStruct) {
    for (TIntermNode* arg : args) value(arg->getAsTyped());
    w_.typeCode(kOpConstructStruct, structCode(t, a));
    return;
  }
  if (t.getBasicType() == EbtSampler) refuse(a, "sampler constructor");
  const int n = components(t);
  if (n == 1) {
    TIntermTyped* e = args[0]->getAsTyped();
    value(e);
    // A scalar built from a vector takes its first component, picked by selector 0 before the
    // conversion, which then handles one component.
    if (components(e->getType()) > 1) w_.swizzle(108, 1, 0);
    convert(e->getType().getBasicType(), t.getBasicType(), 1, a);
    return;
  }
  std::vector<uint8_t> counts;
  for (TIntermNode* arg : args) {
    TIntermTyped* e = arg->getAsTyped();
    if (isBuffer(e->getType())) refuse(a, "constructor from a struct or an array");
    value(e);
    const int c = components(e->getType());
    convert(e->getType().getBasicType(), t.getBasicType(), c, a);
    counts.push_back(uint8_t(c));
  }
  if (t.isMatrix()) {
    const int dim = t.getMatrixCols();
    // A larger source matrix is accepted and passed on with its full component count; a smaller
    // one would leave cells that the operands do not fill.
    if (args.size() == 1 && args[0]->getAsTyped()->getType().isMatrix() &&
        args[0]->getAsTyped()->getType().getMatrixCols() < dim)
      refuse(a, std::string(t.getCompleteString()) + " from a smaller matrix");
    w_.construct(uint8_t(61 + dim - 2), counts);
  } else {
    w_.construct(vectorConstructor(t.getBasicType(), n), counts);
  }
}

// Brings both operands to one component count, unless a mixed opcode exists, and emits the
// operation. The shape decides the route: vec3 - float takes opcode 81 and float - vec3 takes 82,
// while ivec2 / int spreads the scalar to two components and uses 83.
void Emitter::arithmetic(const TIntermTyped* at, TOperator op, TIntermTyped* l, TIntermTyped* r) {
  const TType& lt = l->getType();
  const TType& rt = r->getType();
  const int lc = components(lt), rc = components(rt);
  const bool f = isFloat(lt) && isFloat(rt);
  if (!f && (lt.getBasicType() != EbtInt || rt.getBasicType() != EbtInt)) refuse(at, "arithmetic on this type");
  int kind = 0;
  switch (op) {
    case EOpAdd: kind = 0; break;
    case EOpSub: kind = 1; break;
    case EOpDiv: kind = 2; break;
    default: kind = 3; break;  // the multiplications
  }
  // Both tables are indexed by kind. The mixed ones stop before multiplication, so kind 3 must not
  // reach them; that is why the branches below test for it.
  static constexpr uint8_t kFloat[] = {76, 80, 84, 88}, kInt[] = {75, 79, 83, 87};
  static constexpr uint8_t kVectorScalar[] = {77, 81, 85}, kScalarVector[] = {78, 82, 86};
  const uint8_t same = f ? kFloat[kind] : kInt[kind];
  value(l);
  if (lc == rc) {
    value(r);
    w_.opU8(same, uint8_t(lc));
  } else if (rc == 1) {
    value(r);
    if (f && kind != 3) {
      w_.opU8(kVectorScalar[kind], uint8_t(lc));
    } else {
      splat(lc, rt.getBasicType());
      w_.opU8(same, uint8_t(lc));
    }
  } else if (lc == 1) {
    if (f && kind != 3) {
      value(r);
      w_.opU8(kScalarVector[kind], uint8_t(rc));
    } else {
      // The left scalar has to be spread while it is still on top, so this comes before the right
      // operand is pushed.
      splat(rc, lt.getBasicType());
      value(r);
      w_.opU8(same, uint8_t(rc));
    }
  } else {
    refuse(at, "arithmetic on operands of these shapes");
  }
}

// Works from the left operand's type alone and expects the right one to match it. Equality yields
// one result for the whole value; the EOpVector forms and the relational ones on vectors compare
// component by component.
void Emitter::compare(const TIntermTyped* at, TOperator op, TIntermTyped* l, TIntermTyped* r) {
  const TType& t = l->getType();
  value(l);
  value(r);
  const bool f = isFloat(t);
  const int n = components(t);
  switch (op) {
    case EOpEqual:
    case EOpNotEqual:
      // Bools share the integer opcodes here, while the componentwise forms below have separate
      // ones for bool.
      if (isBuffer(t)) w_.op(op == EOpEqual ? 95 : 99);
      else w_.opU8(f ? (op == EOpEqual ? 94 : 98) : (op == EOpEqual ? 92 : 96), uint8_t(n));
      return;
    case EOpVectorEqual: w_.opU8(f ? 179 : t.getBasicType() == EbtBool ? 178 : 177, uint8_t(n)); return;
    case EOpVectorNotEqual: w_.opU8(f ? 182 : t.getBasicType() == EbtBool ? 181 : 180, uint8_t(n)); return;
    default: break;
  }
  int relation = 0;
  switch (op) {
    case EOpLessThan: relation = 0; break;
    case EOpGreaterThan: relation = 1; break;
    case EOpLessThanEqual: relation = 2; break;
    default: relation = 3; break;
  }
  if (!f && t.getBasicType() != EbtInt) refuse(at, "comparison of this type");
  if (n == 1) {
    // Each relation has its integer opcode followed by the float one, so a float <= takes 104 + 1
    // = 105. The order of the table must match the relation numbers chosen above.
    static constexpr uint8_t kScalar[] = {100, 102, 104, 106};
    w_.op(uint8_t(kScalar[relation] + (f ? 1 : 0)));
  } else {
    static constexpr uint8_t kVector[] = {169, 173, 171, 175};
    w_.opU8(uint8_t(kVector[relation] + (f ? 1 : 0)), uint8_t(n));
  }
}

// The right operand runs only if the left has not settled the result. The left value is doubled
// because the jump consumes one copy: when the jump to the end is taken, the other copy is the
// result; otherwise it is popped and the right value takes its place.
void Emitter::shortCircuit(TIntermBinary* b) {
  BytecodeWriter::Label end = w_.newLabel();
  value(b->getLeft());
  w_.op(33);
  if (b->getOp() == EOpLogicalAnd) {
    w_.jump(kOpJumpIfZero, end);
    w_.op(kOpPop);
    value(b->getRight());
  } else {
    BytecodeWriter::Label evaluate = w_.newLabel();
    // The jump used here is taken on zero, so the or form goes round: zero leads to the right
    // operand, and any other value falls into the jump to the end with the left value kept.
    w_.jump(kOpJumpIfZero, evaluate);
    w_.jump(kOpJump, end);
    w_.place(evaluate);
    w_.op(kOpPop);
    value(b->getRight());
  }
  w_.place(end);
}

void Emitter::binary(TIntermBinary* b) {
  TIntermTyped* l = b->getLeft();
  TIntermTyped* r = b->getRight();
  const TType& lt = l->getType();
  switch (b->getOp()) {
    case EOpIndexDirect:
    case EOpIndexIndirect:
    case EOpIndexDirectStruct:
    case EOpVectorSwizzle: access(b); return;
    case EOpComma:
      // Emitted as a statement so that its value is dropped; only the right side's result may
      // remain.
      statement(l);
      value(r);
      return;
    case EOpLogicalAnd:
    case EOpLogicalOr: shortCircuit(b); return;
    case EOpLogicalXor:
      value(l);
      value(r);
      w_.op(74);
      return;
    case EOpAdd:
    case EOpSub:
    case EOpMul:
    case EOpDiv:
    case EOpVectorTimesScalar:
    case EOpMatrixTimesScalar: arithmetic(b, b->getOp(), l, r); return;
    case EOpVectorTimesMatrix:
      value(l);
      value(r);
      w_.opU8(90, uint8_t(r->getType().getMatrixCols()));
      return;
    case EOpMatrixTimesVector:
    case EOpMatrixTimesMatrix:
      if (lt.getMatrixCols() != lt.getMatrixRows()) refuse(b, "non-square matrix product");
      value(l);
      value(r);
      w_.opU8(b->getOp() == EOpMatrixTimesVector ? 91 : 89, uint8_t(lt.getMatrixCols()));
      return;
    case EOpEqual:
    case EOpNotEqual:
    case EOpLessThan:
    case EOpGreaterThan:
    case EOpLessThanEqual:
    case EOpGreaterThanEqual:
    case EOpVectorEqual:
    case EOpVectorNotEqual: compare(b, b->getOp(), l, r); return;
    case EOpAnd:
    case EOpInclusiveOr:
    case EOpExclusiveOr: {
      // A scalar beside a vector is spread to its size. The left one must be spread before the
      // right is pushed: in 1 | v with an ivec3 v, it becomes three components first, and the
      // opcode then gets the count 3.
      if (lt.getBasicType() != EbtInt || r->getType().getBasicType() != EbtInt) refuse(b, "bitwise operator on this type");
      const int lc = components(lt), rc = components(r->getType());
      value(l);
      if (lc < rc) splat(rc, EbtInt);
      value(r);
      if (rc < lc) splat(lc, EbtInt);
      const uint8_t opcode = b->getOp() == EOpAnd ? 204 : b->getOp() == EOpInclusiveOr ? 202 : 203;
      w_.opU8(opcode, uint8_t(std::max(lc, rc)));
      return;
    }
    // The refusals do not return, so these cases do not run into one another.
    case EOpMod: refuse(b, "%");
    case EOpLeftShift: refuse(b, "<<");
    case EOpRightShift: refuse(b, ">>");
    default: break;
  }
  refuse(b, "operator");
}

// Leaves an index on the stack for the element opcodes. Constants from 0 to 255 fit the one-byte
// form; anything else, a larger constant included, is computed as a value and followed by op 47.
void Emitter::pushIndex(TIntermTyped* index) {
  if (TIntermConstantUnion* c = index->getAsConstantUnion()) {
    const int v = c->getConstArray()[0].getIConst();
    if (v >= 0 && v < 256) {
      w_.opU8(48, uint8_t(v));
      return;
    }
  }
  value(index);
  w_.op(47);
}

// Reads a part of a value. The whole left operand is pushed first and the part is then taken from
// it, so this also works on results that are not variables. Writing a part goes through store()
// instead.
void Emitter::access(TIntermBinary* b) {
  TIntermTyped* l = b->getLeft();
  TIntermTyped* r = b->getRight();
  const TType& lt = l->getType();
  value(l);
  switch (b->getOp()) {
    case EOpIndexDirectStruct:
      w_.member(uint16_t(structCode(lt, b)), uint32_t(r->getAsConstantUnion()->getConstArray()[0].getIConst()));
      return;
    case EOpVectorSwizzle: {
      const TIntermSequence& sel = r->getAsAggregate()->getSequence();
      // Two bits per component, the first in the lowest bits: .zx gives 2 | 0 << 2 = 2, and .wzyx
      // gives 3 | 2 << 2 | 1 << 4 = 27.
      uint8_t selector = 0;
      for (size_t i = 0; i < sel.size(); ++i)
        selector |= uint8_t(sel[i]->getAsConstantUnion()->getConstArray()[0].getIConst() << (2 * i));
      w_.swizzle(108, uint8_t(sel.size()), selector);
      return;
    }
    default: break;
  }
  // The array test comes first because an array of matrices answers to both questions, and its
  // first index picks an element, not a column.
  if (lt.isArray()) {
    pushIndex(r);
    w_.typeCode(kOpArrayElement, typeCode(TType(lt, 0), b));
  } else if (lt.isMatrix()) {
    pushIndex(r);
    w_.opU8(115, uint8_t(lt.getMatrixCols()));
  } else if (b->getOp() == EOpIndexDirect) {
    // A constant index into a vector is a swizzle of one component, whose selector is the index
    // itself.
    w_.swizzle(108, 1, uint8_t(r->getAsConstantUnion()->getConstArray()[0].getIConst()));
  } else {
    pushIndex(r);
    w_.opU8(112, uint8_t(components(lt)));
  }
}

// Handles the operators with rules of their own first; what is left are float functions that share
// one form, the operand followed by an opcode with its component count.
void Emitter::unary(TIntermUnary* u) {
  TIntermTyped* x = u->getOperand();
  const TType& t = x->getType();
  const int n = components(t);
  const TOperator op = u->getOp();
  switch (op) {
    case EOpPreIncrement:
    case EOpPreDecrement:
    case EOpPostIncrement:
    case EOpPostDecrement: incDec(u, true); return;
    case EOpCopyObject: value(x); return;
    case EOpNegative:
      if (!isFloat(t) && t.getBasicType() != EbtInt) refuse(u, "-");
      value(x);
      w_.opU8(isFloat(t) ? 120 : 119, uint8_t(n));
      return;
    case EOpLogicalNot:
      value(x);
      w_.op(118);
      return;
    case EOpVectorLogicalNot:
      value(x);
      w_.opU8(185, uint8_t(n));
      return;
    case EOpBitwiseNot:
      if (t.getBasicType() != EbtInt) refuse(u, "~");
      value(x);
      w_.opU8(205, uint8_t(n));
      return;
    case EOpConvIntToBool:
    case EOpConvFloatToBool:
    case EOpConvBoolToFloat:
    case EOpConvIntToFloat:
    case EOpConvFloatToInt:
    case EOpConvBoolToInt:
      value(x);
      convert(t.getBasicType(), u->getType().getBasicType(), n, u);
      return;
    case EOpNoise:
      value(x);
      // The opcode follows the size of the result and the operand byte the size of the argument: a
      // vec2 noise of a vec3 is 188 + 2 = 190 with 3.
      w_.opU8(uint8_t(188 + components(u->getType())), uint8_t(n));
      return;
    case EOpDPdx:
    case EOpDPdy:
    case EOpFwidth:
      value(x);
      w_.opU8(uint8_t(186 + (op == EOpDPdy ? 1 : op == EOpFwidth ? 2 : 0)), 0);
      return;
    case EOpAny:
    case EOpAll:
      value(x);
      w_.opU8(op == EOpAny ? 183 : 184, uint8_t(n));
      return;
    default: break;
  }
  uint8_t opcode = 0;
  switch (op) {
    case EOpRadians: opcode = 125; break;
    case EOpDegrees: opcode = 126; break;
    case EOpSin: opcode = 127; break;
    case EOpCos: opcode = 128; break;
    case EOpTan: opcode = 129; break;
    case EOpAsin: opcode = 130; break;
    case EOpAcos: opcode = 131; break;
    case EOpAtan: opcode = 132; break;
    case EOpExp: opcode = 135; break;
    case EOpLog: opcode = 136; break;
    case EOpExp2: opcode = 137; break;
    case EOpLog2: opcode = 138; break;
    case EOpSqrt: opcode = 139; break;
    case EOpInverseSqrt: opcode = 140; break;
    case EOpAbs: opcode = 141; break;
    case EOpSign: opcode = 142; break;
    case EOpFloor: opcode = 143; break;
    case EOpCeil: opcode = 144; break;
    case EOpFract: opcode = 145; break;
    case EOpLength: opcode = 160; break;
    case EOpNormalize: opcode = 164; break;
    default: refuse(u, unsupportedName(op));
  }
  // The opcodes above take floats, so abs or sign of an integer is refused, not converted.
  if (!isFloat(t)) refuse(u, "built-in function on a non-float argument");
  value(x);
  w_.opU8(opcode, uint8_t(n));
}

// Pushes sampler, coordinates and optional bias in that order, then one lookup instruction. The
// coordinates are reshaped while they are on top, before the bias is pushed.
void Emitter::texture(TIntermAggregate* a) {
  TIntermSequence& args = a->getSequence();
  TIntermTyped* sampler = args[0]->getAsTyped();
  TIntermTyped* coords = args[1]->getAsTyped();
  const TSampler& s = sampler->getType().getSampler();
  const int c = components(coords->getType());
  uint8_t opcode = 193, kind = 0;
  value(sampler);
  value(coords);
  if (a->getOp() == EOpTextureProj) {
    opcode = 194;
    // Four coordinates keep their own kind; two and three both use kind 3, which is why two are
    // widened to three below. Selector 0x14 is 0 | 1 << 2 | 1 << 4, that is components 0, 1 and 1.
    kind = c == 4 ? 4 : 3;
    if (c == 2) w_.swizzle(108, 3, 0x14);  // (s, q, q): the divisor third
  } else if (s.dim == EsdCube) {
    opcode = 195;
    kind = 3;
  } else {
    switch (s.dim) {
      case Esd1D: kind = s.isShadow() ? 5 : 1; break;
      case Esd2D: kind = s.isShadow() ? 6 : 2; break;
      case Esd3D: kind = 4; break;
      default: refuse(a, "texture lookup of this sampler");
    }
    // Short coordinates are filled up to three components with zeros: a 1D lookup sends (s, 0, 0)
    // and a 2D one (s, t, 0).
    if (c == 1) w_.op(21).op(21).construct(53, {1, 1, 1});
    if (c == 2) w_.op(21).construct(53, {2, 1});
  }
  const bool bias = args.size() == 3;
  if (bias) value(args[2]->getAsTyped());
  // Packs the number of operands from bit 5 up and the kind from bit 2: a plain 2D lookup gives 2
  // << 5 | 2 << 2 = 72, and with a bias 3 << 5 | 2 << 2 = 104.
  w_.opU8(opcode, uint8_t(((bias ? 3 : 2) << 5) | (kind << 2)));
}

// Sorts out calls, constructors, texture lookups and comparisons before the float-only functions.
// The comparisons must come before the float check, since they also accept integers and bools.
void Emitter::aggregate(TIntermAggregate* a) {
  const TOperator op = a->getOp();
  if (op == EOpFunctionCall) {
    call(a, true);
    return;
  }
  if (op > EOpConstructGuardStart && op < EOpConstructGuardEnd) {
    construct(a);
    return;
  }
  TIntermSequence& args = a->getSequence();
  auto arg = [&](size_t i) { return args[i]->getAsTyped(); };
  if (op == EOpTexture || op == EOpTextureProj) {
    if (args.size() < 2 || args.size() > 3) refuse(a, "texture lookup with these arguments");
    texture(a);
    return;
  }
  switch (op) {
    case EOpLessThan:
    case EOpGreaterThan:
    case EOpLessThanEqual:
    case EOpGreaterThanEqual:
    case EOpVectorEqual:
    case EOpVectorNotEqual: compare(a, op, arg(0), arg(1)); return;
    default: break;
  }
  for (size_t i = 0; i < args.size(); ++i)
    if (!isFloat(arg(i)->getType())) refuse(a, std::string(unsupportedName(op)) + " on a non-float argument");
  auto scalar = [&](size_t i) { return components(arg(i)->getType()) == 1; };
  const int n0 = components(arg(0)->getType());
  uint8_t opcode = 0;
  // The count defaults to the first argument's size; the functions whose first argument may be a
  // lone scalar replace it below.
  int n = n0;
  switch (op) {
    case EOpAtan: opcode = 133; break;
    case EOpPow: opcode = 134; break;
    // Several functions have a second opcode for a scalar beside a vector: mod(v, 2.0) with a vec3
    // takes 146 with the count 3, while mod of two floats or two vectors takes 147.
    case EOpMod: opcode = scalar(1) && n0 > 1 ? 146 : 147; break;
    case EOpMin: opcode = scalar(1) && n0 > 1 ? 148 : 149; break;
    case EOpMax: opcode = scalar(1) && n0 > 1 ? 150 : 151; break;
    case EOpStep:
      // The edge comes first and may be scalar, so the size is that of the last argument:
      // step(0.5, v) with a vec3 takes opcode 156 with 3. The smoothstep case below does the same.
      n = components(arg(1)->getType());
      opcode = scalar(0) && n > 1 ? 156 : 157;
      break;
    case EOpDistance: opcode = 161; break;
    case EOpDot: opcode = 162; break;
    case EOpCross: opcode = 163; break;
    case EOpReflect: opcode = 166; break;
    case EOpMul: opcode = 168; break;
    case EOpClamp: opcode = scalar(1) && n0 > 1 ? 152 : 153; break;
    case EOpMix: opcode = scalar(2) && n0 > 1 ? 154 : 155; break;
    case EOpSmoothStep:
      n = components(arg(2)->getType());
      opcode = scalar(0) && n > 1 ? 158 : 159;
      break;
    case EOpFaceForward: opcode = 165; break;
    case EOpRefract: opcode = 167; break;
    default: refuse(a, unsupportedName(op));
  }
  for (size_t i = 0; i < args.size(); ++i) value(arg(i));
  // This opcode alone is emitted without a count byte. Adding one would put every later
  // instruction out of step.
  if (opcode == 163) w_.op(opcode);
  else w_.opU8(opcode, uint8_t(n));
}

// Calls a function of the shader if the full signature is known, else one the host provides.
// Without want the result is dropped, so the stack ends as it began.
void Emitter::call(TIntermAggregate* a, bool want) {
  const std::string name(a->getName());
  TIntermSequence& args = a->getSequence();
  const TType& result = a->getType();
  const bool hasResult = result.getBasicType() != EbtVoid;
  if (auto it = functions_.find(name); it != functions_.end()) {
    const FunctionInfo& f = it->second;
    // An out argument is emitted twice, to pass its value and to store the new one, so an index
    // such as i++ would run twice. It is checked before any code for the call is emitted.
    for (size_t i = 0; i < args.size(); ++i)
      if ((f.qualifiers[i] == EvqOut || f.qualifiers[i] == EvqInOut) && hasSideEffects(args[i]))
        refuse(a, plain(name), "takes an out argument through an index with side effects");
    // Room for the result is made below the arguments, so that the result is on top once they are
    // gone.
    if (hasResult) w_.op(kOpPushEmpty);
    for (TIntermNode* arg : args) {
      value(arg->getAsTyped());
      // The callee may write into its parameter: it must not reach the caller's buffer.
      if (isBuffer(arg->getAsTyped()->getType())) w_.op(35);
    }
    w_.opU16(kOpCall, uint16_t(f.index));
    // After the call the arguments still lie on the stack with the last on top, hence the backward
    // walk. An out argument's slot now holds the parameter's final value, which store() takes; the
    // others are just popped.
    for (size_t i = args.size(); i-- > 0;) {
      TIntermTyped* arg = args[i]->getAsTyped();
      if (f.qualifiers[i] == EvqOut || f.qualifiers[i] == EvqInOut) store(arg);
      else pop(arg->getType());
    }
    if (hasResult && !want) pop(result);
    return;
  }
  int samplerDimension = 0;
  // Host functions may share a name and an argument count and differ by sampler. A cube sampler
  // counts as 3, like a 3D one, and 0 means that the first argument is no sampler.
  if (!args.empty() && args[0]->getAsTyped()->getType().getBasicType() == EbtSampler) {
    const TSamplerDim d = args[0]->getAsTyped()->getType().getSampler().dim;
    samplerDimension = d == Esd1D ? 1 : d == Esd2D ? 2 : 3;
  }
  const HostFunction* host = findHostFunction(plain(name), int(args.size()), samplerDimension);
  if (!host) refuse(a, plain(name), "is called but never defined");
  if (host->result == HostResult::Reserved) w_.op(kOpPushEmpty);
  for (size_t i = 0; i < args.size(); ++i) {
    TIntermTyped* arg = args[i]->getAsTyped();
    if (host->lastIsVariable && i + 1 == args.size() && !arg->getAsSymbolNode())
      refuse(a, plain(name), "takes a variable as its last argument");
    value(arg);
  }
  w_.opU16(kOpCallBuiltin, host->id);
  // One closure call anywhere marks the whole shader, and the mark is never taken back; run()
  // reads it after the last function.
  closures_ = closures_ || host->closure;
  if (hasResult && !want) pop(result);
}

// Walks from the outermost access down to the variable and puts each step in front, so the path
// reads from the variable outwards: s.b[2].xy yields member b, index 2, then the mask.
TIntermSymbol* Emitter::lvalueSteps(TIntermTyped* lvalue, std::vector<Step>& steps) {
  TIntermTyped* n = lvalue;
  while (TIntermBinary* b = n->getAsBinaryNode()) {
    TIntermTyped* r = b->getRight();
    switch (b->getOp()) {
      case EOpIndexDirect:
      case EOpIndexDirectStruct:
        steps.insert(steps.begin(), {Step::Constant, r->getAsConstantUnion()->getConstArray()[0].getIConst(), nullptr});
        break;
      case EOpIndexIndirect:
        if (TIntermConstantUnion* c = r->getAsConstantUnion())
          steps.insert(steps.begin(), {Step::Constant, c->getConstArray()[0].getIConst(), nullptr});
        else
          steps.insert(steps.begin(), {Step::Dynamic, 0, r});
        break;
      case EOpVectorSwizzle: {
        const TIntermSequence& sel = r->getAsAggregate()->getSequence();
        // For .xy the mask is 2 << 8 | 0 | 1 << 2 = 516. With at least one component it is never
        // below 256, so its negated form cannot be mistaken for an index.
        int mask = int(sel.size()) << 8;
        for (size_t i = 0; i < sel.size(); ++i)
          mask |= sel[i]->getAsConstantUnion()->getConstArray()[0].getIConst() << (2 * i);
        steps.insert(steps.begin(), {Step::Mask, mask, nullptr});
        break;
      }
      default: refuse(lvalue, "assignment target");
    }
    n = b->getLeft();
  }
  TIntermSymbol* s = n->getAsSymbolNode();
  if (!s) refuse(lvalue, "assignment target");
  return s;
}

// Moves the value on top of the stack into the target. With no steps it replaces the whole
// variable; otherwise a path says which part to write, held in the instruction if it is constant
// and taken from the stack if not.
void Emitter::store(TIntermTyped* lvalue) {
  std::vector<Step> steps;
  TIntermSymbol* s = lvalueSteps(lvalue, steps);
  const Resolved r = resolve(s);
  if (r.place == Place::Builtin || r.place == Place::Constant || s->getQualifier().storage == EvqUniform)
    refuse(lvalue, std::string(s->getName()), "is read-only");
  const bool g = r.place == Place::Global;
  const uint16_t index = uint16_t(r.index);
  if (steps.empty()) {
    w_.opU16(g ? kOpStoreGlobal : kOpStoreLocal, index);
    return;
  }
  const bool immediate = std::none_of(steps.begin(), steps.end(), [](const Step& st) { return st.kind == Step::Dynamic; });
  if (immediate) {
    std::vector<int16_t> path;
    // A swizzle is marked by its sign, so .xy goes in as -516 while plain indices stay as they
    // are.
    for (const Step& st : steps) path.push_back(int16_t(st.kind == Step::Mask ? -st.value : st.value));
    w_.storePathImm(g ? kOpStoreGlobalPathImm : kOpStoreLocalPathImm, index, path);
    return;
  }
  // The steps are pushed above the value, last one first, so the step next to the variable ends on
  // top. One dynamic step is enough to send the constant ones through the stack as well.
  for (size_t i = steps.size(); i-- > 0;) {
    const Step& st = steps[i];
    if (st.kind == Step::Dynamic) value(st.index);
    else w_.pushInt(st.kind == Step::Mask ? -st.value : st.value);
  }
  w_.storePath(g ? kOpStoreGlobalPath : kOpStoreLocalPath, index, uint16_t(steps.size()));
}

// A compound form computes the new value from the target and the right side, then stores it like a
// plain assignment. Plain assignment touches the target once, so there an index with side effects
// is allowed unless the result is wanted.
void Emitter::assign(TIntermBinary* b, bool want) {
  TIntermTyped* l = b->getLeft();
  TIntermTyped* r = b->getRight();
  const TOperator op = b->getOp();
  if (op != EOpAssign && hasSideEffects(l)) refuse(b, "compound assignment through an index with side effects");
  if (want && hasSideEffects(l)) refuse(b, "assignment used as a value through an index with side effects");
  switch (op) {
    case EOpAssign: value(r); break;
    case EOpAddAssign: arithmetic(b, EOpAdd, l, r); break;
    case EOpSubAssign: arithmetic(b, EOpSub, l, r); break;
    case EOpDivAssign: arithmetic(b, EOpDiv, l, r); break;
    case EOpMulAssign:
    case EOpVectorTimesScalarAssign:
    case EOpMatrixTimesScalarAssign: arithmetic(b, EOpMul, l, r); break;
    case EOpVectorTimesMatrixAssign:
      value(l);
      value(r);
      w_.opU8(90, uint8_t(r->getType().getMatrixCols()));
      break;
    case EOpMatrixTimesMatrixAssign:
      value(l);
      value(r);
      w_.opU8(89, uint8_t(l->getType().getMatrixCols()));
      break;
    case EOpAndAssign:
    case EOpInclusiveOrAssign:
    case EOpExclusiveOrAssign: {
      const int n = components(l->getType());
      value(l);
      value(r);
      if (components(r->getType()) < n) splat(n, EbtInt);
      w_.opU8(op == EOpAndAssign ? 204 : op == EOpInclusiveOrAssign ? 202 : 203, uint8_t(n));
      break;
    }
    case EOpModAssign: refuse(b, "%=");
    case EOpLeftShiftAssign: refuse(b, "<<=");
    case EOpRightShiftAssign: refuse(b, ">>=");
    default: refuse(b, "assignment operator");
  }
  store(l);
  // The store has consumed the value, so a wanted result is read back from the target. That second
  // look at the target is what the check above guards.
  if (want) value(l);
}

// Reads the operand, steps it and stores it. A wanted result is kept as a copy under the one being
// stored: for a postfix form it is taken before the step, for a prefix form after it.
void Emitter::incDec(TIntermUnary* u, bool want) {
  TIntermTyped* x = u->getOperand();
  const TType& t = x->getType();
  if (hasSideEffects(x)) refuse(u, "increment through an index with side effects");
  const bool f = isFloat(t);
  if (!f && t.getBasicType() != EbtInt) refuse(u, "increment of this type");
  const TOperator op = u->getOp();
  const bool post = op == EOpPostIncrement || op == EOpPostDecrement;
  const bool inc = op == EOpPreIncrement || op == EOpPostIncrement;
  value(x);
  if (want && post) w_.op(33);
  w_.opU8(uint8_t(inc ? (f ? 122 : 121) : (f ? 124 : 123)), uint8_t(components(t)));
  if (want && !post) w_.op(33);
  store(x);
}

// --- statements ------------------------------------------------------------

void Emitter::selection(TIntermSelection* s, bool isValue) {
  // Serves both if and ?:. As a value, both blocks must leave exactly one result, so that the
  // stack has the same height wherever the paths meet; as a statement, neither leaves anything.
  BytecodeWriter::Label otherwise = w_.newLabel(), end = w_.newLabel();
  value(s->getCondition());
  w_.jump(kOpJumpIfZero, otherwise);
  if (isValue) value(s->getTrueBlock()->getAsTyped());
  else if (s->getTrueBlock()) statement(s->getTrueBlock());
  if (s->getFalseBlock()) {
    w_.jump(kOpJump, end);
    w_.place(otherwise);
    if (isValue) value(s->getFalseBlock()->getAsTyped());
    else statement(s->getFalseBlock());
    w_.place(end);
  } else {
    w_.place(otherwise);
  }
}

// One layout for all loops: the test at the top for for and while, at the bottom for do-while, and
// a jump back. The labels are on the loop stack only while the body and the rest are emitted, so
// break and continue find the innermost loop.
void Emitter::loop(TIntermLoop* l) {
  BytecodeWriter::Label top = w_.newLabel(), next = w_.newLabel(), done = w_.newLabel();
  loops_.push_back({done, next});
  w_.place(top);
  if (l->testFirst() && l->getTest()) {
    value(l->getTest());
    w_.jump(kOpJumpIfZero, done);
  }
  if (l->getBody()) statement(l->getBody());
  // A continue lands here and not at the top, so a for loop still runs its step and a do-while its
  // test.
  w_.place(next);
  if (l->getTerminal()) statement(l->getTerminal());
  if (!l->testFirst() && l->getTest()) {
    value(l->getTest());
    w_.jump(kOpJumpIfZero, done);
  }
  w_.jump(kOpJump, top);
  w_.place(done);
  loops_.pop_back();
}

void Emitter::branch(TIntermBranch* b) {
  switch (b->getFlowOp()) {
    case EOpKill: w_.op(kOpDiscard); return;
    case EOpBreak:
      if (loops_.empty()) refuse(b, "break outside a loop");
      w_.jump(kOpJump, loops_.back().breakTo);
      return;
    case EOpContinue:
      if (loops_.empty()) refuse(b, "continue outside a loop");
      w_.jump(kOpJump, loops_.back().continueTo);
      return;
    case EOpReturn:
      if (b->getExpression()) {
        value(b->getExpression());
        w_.op(kOpReturnValue);
      } else {
        w_.op(kOpReturn);
      }
      return;
    default: refuse(b, "jump statement");
  }
}

// Emits a node for its effect alone. Assignments, increments and calls are caught early so that no
// unused copy is made; any other expression is evaluated and its result popped.
void Emitter::statement(TIntermNode* n) {
  if (!n) return;
  if (TIntermAggregate* a = n->getAsAggregate()) {
    if (a->getOp() == EOpSequence) {
      for (TIntermNode* child : a->getSequence()) statement(child);
      return;
    }
    if (a->getOp() == EOpFunctionCall) {
      call(a, false);
      return;
    }
  }
  // A selection with a type is a ?: written as a statement. It goes on to the general case below,
  // where its value is popped.
  if (TIntermSelection* s = n->getAsSelectionNode(); s && s->getType().getBasicType() == EbtVoid) {
    selection(s, false);
    return;
  }
  if (TIntermLoop* l = n->getAsLoopNode()) {
    loop(l);
    return;
  }
  if (TIntermBranch* b = n->getAsBranchNode()) {
    branch(b);
    return;
  }
  if (n->getAsSwitchNode()) refuse(n, "switch");
  if (TIntermBinary* b = n->getAsBinaryNode(); b && isAssignment(b)) {
    assign(b, false);
    return;
  }
  if (TIntermUnary* u = n->getAsUnaryNode()) {
    const TOperator op = u->getOp();
    if (op == EOpPreIncrement || op == EOpPreDecrement || op == EOpPostIncrement || op == EOpPostDecrement) {
      incDec(u, false);
      return;
    }
  }
  TIntermTyped* t = n->getAsTyped();
  if (!t) refuse(n, "statement");
  if (t->getAsSymbolNode() || t->getAsConstantUnion()) return;  // a declaration without initialiser
  value(t);
  if (t->getType().getBasicType() != EbtVoid) pop(t->getType());
}

// Emits one function, parameters first. For the entry function, the outputs are cleared and the
// initialisers of the globals run before the shader's own code.
void Emitter::function(const FunctionInfo& f, bool entry) {
  TIntermSequence& parts = f.node->getSequence();
  std::vector<VarDesc> params;
  // Parameters take the indices from 0 in order. Clearing the map matters because local indices
  // belong to a single function.
  locals_.clear();
  if (!parts.empty()) {
    for (TIntermNode* p : parts[0]->getAsAggregate()->getSequence()) {
      TIntermSymbol* s = p->getAsSymbolNode();
      locals_[s->getId()] = int(params.size());
      params.push_back(describe(s->getType(), std::string(s->getName()), s));
    }
  }
  if (entry && !params.empty()) refuse(f.node, "main", "takes no parameters");
  w_.beginFunction(params);
  entry_ = entry;
  if (entry) {
    const TType vec4(EbtFloat, EvqTemporary, 4), scalar(EbtFloat, EvqTemporary, 1);
    // Gives both outputs a starting value of zero, so a path through main that never writes one
    // still delivers something defined.
    if (colourGlobal_ >= 0) {
      pushZero(vec4, f.node);
      w_.opU16(kOpStoreGlobal, uint16_t(colourGlobal_));
    }
    if (depthGlobal_ >= 0) {
      pushZero(scalar, f.node);
      w_.opU16(kOpStoreGlobal, uint16_t(depthGlobal_));
    }
    // Assignments written at global scope belong to no function, so they run here, in source
    // order, ahead of main's body.
    for (TIntermNode* init : globalInitialisers_) statement(init);
  }
  if (parts.size() > 1) statement(parts[1]);
  const TType& result = f.node->getType();
  // A closing return is added even if the body has one, for paths that reach the end. A function
  // with a result then returns zero, not whatever follows in the code.
  if (result.getBasicType() == EbtVoid || entry) {
    w_.op(kOpReturn);
  } else {
    pushZero(result, f.node);
    w_.op(kOpReturnValue);
  }
  w_.endFunction();
}

// The order of steps matters: the scan must know the outputs before they get globals, every
// function must have its index before a call is emitted, and the kind is known only after the last
// body.
std::unique_ptr<BuiltShader> Emitter::run() {
  TIntermNode* root = tree_.getTreeRoot();
  TIntermAggregate* top = root ? root->getAsAggregate() : nullptr;
  if (!top) refuse(nullptr, "shader", "has no code");
  root->traverse(&scan_);
  std::vector<TIntermAggregate*> order;
  for (TIntermNode* n : top->getSequence()) {
    TIntermAggregate* a = n->getAsAggregate();
    if (a && a->getOp() == EOpFunction) {
      // The index is the function's place in the order list. The last loop emits in that same
      // order, which keeps the indices true.
      FunctionInfo f{int(order.size()), a, {}};
      if (!a->getSequence().empty())
        for (TIntermNode* p : a->getSequence()[0]->getAsAggregate()->getSequence())
          f.qualifiers.push_back(p->getAsSymbolNode()->getQualifier().storage);
      // The key is the full signature, so overloads stay apart, and call() looks up the same form.
      functions_[std::string(a->getName())] = f;
      order.push_back(a);
    } else if (a && a->getOp() == EOpLinkerObjects) {
      // Every uniform gets its global in declaration order, used or not: the host offers them all.
      for (TIntermNode* o : a->getSequence())
        if (TIntermSymbol* s = o->getAsSymbolNode(); s && s->getQualifier().storage == EvqUniform &&
                                                    !findBuiltinVariable(std::string(s->getName())))
          resolve(s);
    } else {
      // Whatever is neither a function nor the linker list is code at global scope, kept for the
      // start of main.
      globalInitialisers_.push_back(n);
    }
  }
  if (scan_.extraOutput) resolve(scan_.extraOutput);  // refused: no binding serves it
  // Both outputs must have their globals before any body is emitted, as resolve() hands out these
  // indices without declaring anything.
  if (scan_.colour) colourGlobal_ = global(scan_.colour, 0, {}, kColourOutputBinding);
  if (scan_.depth) depthGlobal_ = global(scan_.depth, 0, {}, kDepthOutputBinding);
  // The signature form of the name: an opening parenthesis and then the parameter types, of which
  // main has none.
  auto main = functions_.find("main(");
  if (main == functions_.end()) refuse(nullptr, "main", "is not defined");
  w_.setEntry(main->second.index);
  for (TIntermAggregate* a : order) function(functions_[std::string(a->getName())], a == main->second.node);
  w_.setKind(closures_ ? kShaderKindClosures : 1);
  return w_.build();
}

}  // namespace

// On failure returns null with one line in error; on success error is left untouched. Nothing
// derived from std::exception escapes, and refusals carry the line of the node they were raised
// for.
std::unique_ptr<BuiltShader> emitShader(const TIntermediate& tree, const std::string& sourceName, std::string& error) {
  try {
    Emitter emitter(tree);
    std::unique_ptr<BuiltShader> shader = emitter.run();
    StructureCheckResult check{};
    // The result is checked even though it was just built. A failure here is reported as internal,
    // because it lies in the emitted code and not in the shader's source.
    if (!vmShaderStructureCheck(shader->shader(), shader->extent(), &check)) {
      error = "ERROR: " + sourceName + ": internal: the emitted code fails the structure check: " + check.reason + "\n";
      return nullptr;
    }
    return shader;
  } catch (const Refused& r) {
    error = "ERROR: " + sourceName + ":" + std::to_string(r.line) + ": '" + r.construct + "' : " + r.why + "\n";
  } catch (const std::exception& e) {
    error = "ERROR: " + sourceName + ": internal: " + e.what() + "\n";
  }
  return nullptr;
}

}  // namespace glslfront
