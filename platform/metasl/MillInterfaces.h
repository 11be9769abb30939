// The mental mill SDK's interfaces as the GLSL host library and the MetaSL
// back end use them (stand-in). Every object is reference counted: its
// first operation (acquire) adds a reference, its second (release) drops
// one, and the last release frees it; an object handed out by an operation
// comes with one reference for the caller unless the operation says it is
// borrowed. Objects of one project are used from one thread at a time.
#pragma once
#include <cstddef>

namespace MI::MSDK {

class FrontEndType;

struct IRefCounted {
  virtual void acquire() = 0;
  virtual void release() = 0;

protected:
  ~IRefCounted() = default;
};

// Type codes: 1 bool, 2 int, 3 float, 4 half, 5 double; 6 to 9 the
// texture types (1D, 2D, 3D, cube), 10 shader; 0 for every other type.
enum MillTypeCode : int {
  kMillOther = 0, kMillBool, kMillInt, kMillFloat, kMillHalf, kMillDouble,
  kMillTexture1D, kMillTexture2D, kMillTexture3D, kMillTextureCube, kMillShader,
};

struct IType : IRefCounted {
  virtual bool isBool() = 0;
  virtual bool isInt() = 0;
  virtual bool isFloat() = 0;  // float, half or double
  virtual bool isVector() = 0;
  virtual bool isColorAlpha() = 0;
  virtual bool isColor() = 0;
  virtual bool isShaderLike() = 0;
  // Vectors: the element type (a new reference) and the component count.
  virtual IType* elementType() = 0;
  virtual int componentCount() = 0;
  // The type's code; false when it has none (shader-like types always have one).
  virtual bool typeCode(int& code) = 0;
};

// A value of an input; a getter of the wrong kind answers false.
struct IValue : IRefCounted {
  virtual bool getBool(bool& v) = 0;
  virtual bool getInt(int& v) = 0;
  virtual bool getFloat(float& v) = 0;
  virtual bool getBools(bool* v, int n) = 0;  // n = 2 to 4
  virtual bool getInts(int* v, int n) = 0;
  virtual bool getFloats(float* v, int n) = 0;
  virtual bool getColor(float rgba[4]) = 0;
};

struct INode;

struct IConnection : IRefCounted {
  virtual INode* sourceNode() = 0;  // a new reference
};

// Forward iteration over a list; current() gives a new reference, null at the end.
template <class T>
struct IIterator : IRefCounted {
  virtual T* current() = 0;
  virtual void next() = 0;
};

struct IPort : IRefCounted {
  virtual const char* name() = 0;
  virtual int connectionCount() = 0;
  virtual IType* type() = 0;                              // never null
  virtual IValue* defaultValue() = 0;                     // null without one
  virtual IIterator<IConnection>* connections() = 0;
};

struct INode : IRefCounted {
  virtual const char* name() = 0;
  virtual const char* typeName() = 0;  // may be null
  virtual IIterator<IPort>* inputs() = 0;
  virtual IIterator<IPort>* outputs() = 0;
};

// Messages of a load or a compile.
struct ICompiler_errors : IRefCounted {
  virtual int count() = 0;
  virtual size_t length(int i) = 0;
  // Copies message i (no terminator); at most n bytes.
  virtual size_t copy(int i, char* buffer, size_t n) = 0;
};

struct ICompiler_options : IRefCounted {
  virtual void set(const char* name, const char* value) = 0;
};

// A loaded .xmsl project: its graph of nodes.
struct IProject : IRefCounted {
  // A reference and an opening taken on behalf of owner; the project is
  // open (has nodes) from its load until each opening (the load's and
  // every owner's) is closed again.
  virtual void acquireFor(void* owner) = 0;
  virtual int nodeCount() = 0;
  virtual INode* node(int i) = 0;  // a new reference, null outside [0, nodeCount)
  virtual void close() = 0;        // closes one opening; nodes stay valid while referenced
};

class FrontEndModule;

// The result of a compile: the project, the shader the options named and
// the root module of its parse trees, which the host hands the MetaSL back
// end (borrowed, valid while the result is; null when it has none).
struct ICompiledGraph : IRefCounted {
  virtual IProject* project() = 0;  // borrowed
  virtual const char* shaderName() = 0;
  virtual FrontEndModule* modules() = 0;
};

struct IMill_graph : IRefCounted {
  // Null on failure; the reasons go to errors (which also receives warnings).
  virtual IProject* load(const char* path, int flags, ICompiler_errors* errors) = 0;
  // The type operations of the MetaSL back end (FrontEndType.h): the basic
  // type of a scalar kind (1 bool, 2 int, 3 half, 4 scalar, 5 double) and the
  // vector of `count` components of a kind, each with one reference for the
  // caller; null when there is none. A graph that holds no parse trees (the
  // project loader's) has none.
  virtual FrontEndType* basicType(int /*kind*/) { return nullptr; }
  virtual FrontEndType* vectorType(int /*kind*/, int /*count*/) { return nullptr; }
};

struct IMill_compiler : IRefCounted {
  virtual ICompiler_options* options() = 0;
  virtual ICompiler_errors* errors() = 0;
  virtual ICompiledGraph* compile(IProject* project, ICompiler_errors* errors, ICompiler_options* options) = 0;
};

constexpr int kQueryCompiler = 2, kQueryGraph = 3;

struct IMill : IRefCounted {
  // The interface of query 2 (IMill_compiler) or 3 (IMill_graph), a new reference; null for any other.
  virtual IRefCounted* query(int id) = 0;
};

}  // namespace MI::MSDK

// The one export of the front-end library.
extern "C" MI::MSDK::IMill* GetIMillPointer();
constexpr const char* kMillEntryPoint = "GetIMillPointer";
