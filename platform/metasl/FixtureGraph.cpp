/*
 * Builds a set of front-end type objects in memory and counts the references taken on them. The
 * constructor makes the scalars, vectors and matrices; arrays, structs and enums are added on
 * request. The graph owns every object until it is destroyed, and the counts free nothing: they
 * record whether callers give back what they take. basicType and vectorType count a reference for
 * the caller, while builtIn, arrayOf, makeStruct and makeEnum return a plain pointer.
 */
#include "platform/metasl/FixtureGraph.h"

#include <type_traits>

namespace MI::MSDK {

// The reference count behind every type object. held stops at 0 and a surplus drop goes to over
// instead, so one add and two drops leave held 0 and over 1, and the mistake cannot cancel out a
// later add.
struct FixtureGraph::Counted {
  virtual ~Counted() = default;
  long held = 0, over = 0;
  void add() { ++held; }
  void drop() {
    if (held > 0)
      --held;
    else
      ++over;
  }
};

namespace {

// What a type object is; the view it answers follows from it.
struct TypeData {
  std::string name;
  int scalarKind = 0;     // scalars; the element's kind of vectors and matrices
  int count = 0;          // vector components, matrix columns, array size (-1: unknown)
  // A plain pointer, not counted in the element's held.
  FrontEndType* element = nullptr;
  std::vector<std::pair<std::string, FrontEndType*>> members;
  std::vector<std::pair<std::string, int>> enumerators;
};

// The operations every type object shares; the views' own operations are
// added by one final class per view below.
template <class View>
class TypeObject : public View, public FixtureGraph::Counted {
public:
  explicit TypeObject(TypeData data) : d(std::move(data)) {}

  void addReference() override { add(); }
  void dropReference() override { drop(); }
  const char* name() override { return d.name.c_str(); }
  bool isArray() override { return is<FrontEndArrayType>; }
  bool isEnum() override { return is<FrontEndEnumType>; }
  // Each conversion answers with the object itself for its own view and null for the others,
  // decided at compile time from View.
  FrontEndArrayType* asArray() override { return view<FrontEndArrayType>(); }
  FrontEndArrayType* asArrayOfPipeline() override { return view<FrontEndArrayType>(); }
  FrontEndStructType* asStruct() override { return view<FrontEndStructType>(); }
  FrontEndStructType* asStructOfPipeline() override { return view<FrontEndStructType>(); }
  FrontEndEnumType* asEnum() override { return view<FrontEndEnumType>(); }
  bool isVector() override { return is<FrontEndVectorType>; }
  FrontEndVectorType* asVector() override { return view<FrontEndVectorType>(); }
  FrontEndMatrixType* asMatrix() override { return view<FrontEndMatrixType>(); }
  FrontEndScalarType* asScalar() override { return view<FrontEndScalarType>(); }
  // Adds no reference, unlike the graph's basicType and vectorType. Null where no element was set,
  // as for scalars, structs and enums.
  FrontEndType* elementType() override { return d.element; }

protected:
  TypeData d;

private:
  template <class V>
  static constexpr bool is = std::is_same_v<View, V>;
  template <class V>
  V* view() {
    // Has to be if constexpr: for any other V the return of this would not compile.
    if constexpr (is<V>)
      return this;
    else
      return nullptr;
  }
};

class ScalarObject final : public TypeObject<FrontEndScalarType> {
public:
  using TypeObject::TypeObject;
  int kind() override { return d.scalarKind; }
};

class VectorObject final : public TypeObject<FrontEndVectorType> {
public:
  using TypeObject::TypeObject;
};

class MatrixObject final : public TypeObject<FrontEndMatrixType> {
public:
  using TypeObject::TypeObject;
  // Columns, not rows: a matrix of 4 rows and 3 columns answers 3.
  int count() override { return d.count; }
};

class ArrayObject final : public TypeObject<FrontEndArrayType> {
public:
  using TypeObject::TypeObject;
  bool hasSize() override { return d.count >= 0; }
  // An unknown size reads as 0 here, so hasSize is what tells it from an array of size 0.
  int size() override { return d.count < 0 ? 0 : d.count; }
};

class StructObject final : public TypeObject<FrontEndStructType> {
public:
  using TypeObject::TypeObject;
  int memberCount() override { return int(d.members.size()); }
  // An index out of range gives a null type and name, and a null out pointer is skipped. The name
  // points into this object's own data and lives as long as it does.
  void member(int i, FrontEndType** type, const char** name, void*) override {
    const bool in = i >= 0 && size_t(i) < d.members.size();
    if (type) *type = in ? d.members[size_t(i)].second : nullptr;
    if (name) *name = in ? d.members[size_t(i)].first.c_str() : nullptr;
  }
};

class EnumObject final : public TypeObject<FrontEndEnumType> {
public:
  using TypeObject::TypeObject;
  int enumeratorCount() override { return int(d.enumerators.size()); }
  // Same rules as a struct's member; the value is 0 for an index out of range.
  void enumerator(int i, const char** name, int* value) override {
    const bool in = i >= 0 && size_t(i) < d.enumerators.size();
    if (name) *name = in ? d.enumerators[size_t(i)].first.c_str() : nullptr;
    if (value) *value = in ? d.enumerators[size_t(i)].second : 0;
  }
};

// MetaSL's names of the scalar kinds, by kind; the matrices have three.
const char* const kScalarNames[6] = {nullptr, "bool", "int", "half", "float", "double"};
constexpr int kMatrixKinds[] = {kFrontEndHalf, kFrontEndScalar, kFrontEndDouble};
constexpr int kMinComponents = 2, kMaxComponents = 4;

}  // namespace

// Stores the object in the graph before handing out its address. Each object has its own
// allocation, so the address stays valid when the list grows.
template <class Object, class... Args>
Object* FixtureGraph::own(Args&&... args) {
  auto object = std::make_unique<Object>(std::forward<Args>(args)...);
  Object* p = object.get();
  objects.push_back(std::move(object));
  return p;
}

// The scalar of a kind is made before its vectors, and all scalars before the matrices, because
// both point to it as their element.
FixtureGraph::FixtureGraph() {
  for (int kind = kFrontEndBool; kind <= kFrontEndDouble; ++kind) {
    TypeData s;
    s.name = kScalarNames[kind];
    s.scalarKind = kind;
    builtIns[s.name] = scalars[kind] = own<ScalarObject>(s);
    for (int n = kMinComponents; n <= kMaxComponents; ++n) {
      TypeData v;
      // The scalar's name and the count: float with 3 gives float3.
      v.name = kScalarNames[kind] + std::to_string(n);
      v.scalarKind = kind;
      v.count = n;
      v.element = scalars[kind];
      builtIns[v.name] = vectors[kind][n] = own<VectorObject>(v);
    }
  }
  for (int kind : kMatrixKinds)
    for (int rows = kMinComponents; rows <= kMaxComponents; ++rows)
      for (int columns = kMinComponents; columns <= kMaxComponents; ++columns) {
        TypeData m;
        // Rows come first in the name: 4 rows and 3 columns end in 4x3, with count 3. Matrices go
        // into the name table alone, so builtIn is the way to reach them.
        m.name = kScalarNames[kind] + std::to_string(rows) + "x" + std::to_string(columns);
        m.scalarKind = kind;
        m.count = columns;
        m.element = scalars[kind];
        builtIns[m.name] = own<MatrixObject>(m);
      }
}

// Defined here, where Counted is complete, since destroying the owned objects needs its
// destructor. They are freed whatever their counts say.
FixtureGraph::~FixtureGraph() = default;

void FixtureGraph::acquire() { ++graphHeld; }

// Counts like a type's drop and does not destroy the graph; a surplus release is kept in
// graphOver.
void FixtureGraph::release() {
  if (graphHeld > 0)
    --graphHeld;
  else
    ++graphOver;
}

IProject* FixtureGraph::load(const char*, int, ICompiler_errors*) { return nullptr; }

// Adds the caller's reference. The cast crosses from the view to the Counted base beside it and
// its result is used unchecked, so type must be null or an object made by own.
FrontEndType* FixtureGraph::handOut(FrontEndType* type) {
  if (type) dynamic_cast<Counted*>(type)->add();
  return type;
}

FrontEndType* FixtureGraph::basicType(int kind) {
  return handOut(kind >= kFrontEndBool && kind <= kFrontEndDouble ? scalars[kind] : nullptr);
}

FrontEndType* FixtureGraph::vectorType(int kind, int count) {
  // The ranges are checked before the table is indexed; anything outside gives null and counts
  // nothing.
  const bool known = kind >= kFrontEndBool && kind <= kFrontEndDouble && count >= kMinComponents && count <= kMaxComponents;
  return handOut(known ? vectors[kind][count] : nullptr);
}

FrontEndType* FixtureGraph::builtIn(const std::string& name) const {
  const auto it = builtIns.find(name);
  return it == builtIns.end() ? nullptr : it->second;
}

// The same element and size give the same object, so array types can be compared by pointer.
// Negative sizes all become -1 and share one array of unknown size.
FrontEndType* FixtureGraph::arrayOf(FrontEndType* element, int size) {
  if (size < 0) size = -1;
  // A reference into the map, null when the entry is new; storing the object through it below is
  // what fills the cache.
  FrontEndType*& slot = arrays[{element, size}];
  if (!slot) {
    TypeData a;
    // Named as written: an array of 4 float[2] is float[4][2].
    const std::string e = element ? element->name() : "?";
    const size_t dims = element && element->isArray() ? e.find('[') : std::string::npos;
    const std::string dim = "[" + (size < 0 ? std::string() : std::to_string(size)) + "]";
    // The new dimension goes before the element's own: for float[2] and size 4, dims is 5 and the
    // parts are float, [4] and [2]. An unknown size is written as [].
    a.name = dims == std::string::npos ? e + dim : e.substr(0, dims) + dim + e.substr(dims);
    a.count = size;
    a.element = element;
    slot = own<ArrayObject>(a);
  }
  return slot;
}

// Makes a new object on each call, even for a name used before, and does not enter it in the table
// builtIn searches.
FrontEndType* FixtureGraph::makeStruct(const std::string& name, std::vector<std::pair<std::string, FrontEndType*>> members) {
  TypeData s;
  s.name = name;
  s.members = std::move(members);
  return own<StructObject>(s);
}

FrontEndType* FixtureGraph::makeEnum(const std::string& name, std::vector<std::pair<std::string, int>> enumerators) {
  TypeData e;
  e.name = name;
  e.enumerators = std::move(enumerators);
  return own<EnumObject>(e);
}

// Sums over the type objects; 0 means every counted reference was given back. The graph's own
// acquire and release are not included.
long FixtureGraph::heldReferences() const {
  long n = 0;
  for (const auto& o : objects) n += o->held;
  return n;
}

// Gives 0 for null or for a type object that has no Counted base.
long FixtureGraph::heldReferences(FrontEndType* type) const {
  const Counted* c = type ? dynamic_cast<const Counted*>(type) : nullptr;
  return c ? c->held : 0;
}

// Counts drops beyond the references held, which heldReferences cannot show because held stops at
// 0.
long FixtureGraph::overDrops() const {
  long n = 0;
  for (const auto& o : objects) n += o->over;
  return n;
}

}  // namespace MI::MSDK
