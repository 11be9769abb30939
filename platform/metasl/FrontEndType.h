// A type of the mental mill front end as the MetaSL back end reads it
// (stand-in interfaces): the qualified name and kind tests, the views (array,
// structure, enumeration, vector, matrix, scalar), each a type in its own
// right, and counted sharing through the first two operations. Type objects
// are shared: a type handed out by an operation that makes one (the graph's
// basicType and vectorType) comes with one reference for its receiver;
// types read from a view, a member or an expression are borrowed, valid as
// long as the object they came from. A null answer always means that the
// thing asked for does not exist. Texts belong to the front end. One thread.
//
// The operations stand in the order of the front end's operation table; the
// two views that the back end asks for from two places (array, structure)
// stand there twice, side by side, and answer the same view.
#pragma once

namespace MI::MSDK {

class FrontEndArrayType;
class FrontEndStructType;
class FrontEndEnumType;
class FrontEndVectorType;
class FrontEndMatrixType;
class FrontEndScalarType;

// The scalar kinds of basicType and of the scalar view.
enum FrontEndScalarKind : int {
  kFrontEndBool = 1,
  kFrontEndInt = 2,  // also the type of an array's "count"
  kFrontEndHalf = 3,
  kFrontEndScalar = 4,
  kFrontEndDouble = 5,
};

class FrontEndType {
public:
  virtual void addReference() = 0;
  virtual void dropReference() = 0;
  // The qualified name, scopes separated by "::".
  virtual const char* name() = 0;
  virtual bool isArray() = 0;
  virtual bool isEnum() = 0;
  // The first of each pair serves the analysis pass and the type tracker,
  // the second the compiler pipeline.
  virtual FrontEndArrayType* asArray() = 0;
  virtual FrontEndArrayType* asArrayOfPipeline() = 0;
  virtual FrontEndStructType* asStruct() = 0;
  virtual FrontEndStructType* asStructOfPipeline() = 0;
  virtual FrontEndEnumType* asEnum() = 0;
  virtual bool isVector() = 0;
  virtual FrontEndVectorType* asVector() = 0;
  virtual FrontEndMatrixType* asMatrix() = 0;
  virtual FrontEndScalarType* asScalar() = 0;
  // The element type of an array, vector or matrix view (borrowed); null for
  // every other type. The views' own operations follow it.
  virtual FrontEndType* elementType() = 0;

protected:
  ~FrontEndType() = default;
};

class FrontEndArrayType : public FrontEndType {
public:
  virtual bool hasSize() = 0;
  virtual int size() = 0;

protected:
  ~FrontEndArrayType() = default;
};

class FrontEndStructType : public FrontEndType {
public:
  virtual int memberCount() = 0;
  // Member i's type (borrowed) and name; both null outside [0, memberCount()).
  // The back end passes null as the last argument.
  virtual void member(int i, FrontEndType** type, const char** name, void* reserved) = 0;

protected:
  ~FrontEndStructType() = default;
};

class FrontEndEnumType : public FrontEndType {
public:
  virtual int enumeratorCount() = 0;
  // Enumerator i's name and value; a null name (value 0) outside [0, enumeratorCount()).
  virtual void enumerator(int i, const char** name, int* value) = 0;

protected:
  ~FrontEndEnumType() = default;
};

class FrontEndVectorType : public FrontEndType {
protected:
  ~FrontEndVectorType() = default;
};

class FrontEndMatrixType : public FrontEndType {
public:
  // The component count of one indexed part (m[i]): in this front end the
  // number of columns.
  virtual int count() = 0;

protected:
  ~FrontEndMatrixType() = default;
};

class FrontEndScalarType : public FrontEndType {
public:
  virtual int kind() = 0;  // a FrontEndScalarKind

protected:
  ~FrontEndScalarType() = default;
};

// The front end's information about an expression node.
class FrontEndExpressionInfo {
public:
  // The expression's type, borrowed; null when the front end knows none.
  virtual FrontEndType* type() = 0;

protected:
  ~FrontEndExpressionInfo() = default;
};

}  // namespace MI::MSDK
