/*
 * Builds the table of a plug-in class's declared parameters, one fixed-layout record per name, and
 * makes the value lists that go with it. The add calls go through append, which refuses a null or
 * repeated name, grows the array, fills in neutral defaults and copies the texts; the typed calls
 * then write their own default into the record it hands back. Records are kept in declaration
 * order and not removed, so an index from findParam stays valid while a pointer to a record may
 * not. Declare parameters first, then call registerParameters, which passes the finished table to
 * the host.
 */
#include "platform/core/TeskParameterListDesc.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginHost.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace TUtils {

// Tools read these two fields by raw offset, so a member added or moved ahead of params must fail
// to build here. Two 4-byte ints and an 8-byte pointer put params at 16.
static_assert(offsetof(TeskParameterListDesc, numParams) == 0);
static_assert(offsetof(TeskParameterListDesc, params) == 16);

namespace {

// Null stays null, so an absent description or hint remains distinguishable from an empty one.
// strdup allocates with malloc, which is why the destructor releases these copies with std::free
// and not delete.
char* duplicateText(const char* s) { return s ? strdup(s) : nullptr; }

// Flattens the transform into 12 floats: column c takes entries c*3 to c*3+2 and the offset takes
// 9 to 11. For example t.m[1][2] lands in entry 5 and t.offs[2] in entry 11.
void setTransform(TeskParameterDescRecord& r, const Transform& t) {
  for (int c = 0; c < 3; c++)
    for (int k = 0; k < 3; k++) r.transformDefault[c * 3 + k] = t.m[c][k];
  for (int k = 0; k < 3; k++) r.transformDefault[9 + k] = t.offs[k];
}

}  // namespace

// A null array with zero capacity is a valid start: the first append sees numParams == capacity,
// and realloc on null acts as malloc.
TeskParameterListDesc::TeskParameterListDesc() : numParams(0), capacity(0), reserved(nullptr), params(nullptr) {}

// The records are raw memory without destructors, so the four texts they own are freed by hand
// before the array. A text that was never given is null, which free accepts.
TeskParameterListDesc::~TeskParameterListDesc() {
  for (int i = 0; i < numParams; i++) {
    std::free(const_cast<char*>(params[i].name));
    std::free(const_cast<char*>(params[i].description));
    std::free(const_cast<char*>(params[i].uiHint));
    std::free(const_cast<char*>(params[i].stringDefault));
  }
  std::free(params);
}

// Linear, case-sensitive search; a null name answers -1. The index found is the declaration
// position, by which TeskParameterList also files its values and outputs.
int TeskParameterListDesc::findParam(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < numParams; i++)
    if (std::strcmp(params[i].name, name) == 0) return i;
  return -1;
}

// Answers the new record, or null when the name is refused, in which case nothing has changed. The
// pointer is good only until the next append, since growing may move the array, so callers fill in
// their default at once.
TeskParameterDescRecord* TeskParameterListDesc::append(const char* name, int type, int count, const char* description,
                                                       const char* hint) {
  if (!name || findParam(name) >= 0) return nullptr;
  // Capacity goes 16, 32, 64 and so on: the 17th parameter finds 16 == 16 and asks for 32 records
  // of 272 bytes, 8704 in total. realloc may move the records bytewise because they hold nothing
  // but plain numbers and pointers.
  if (numParams == capacity) {
    int grown = capacity ? capacity * 2 : 16;
    void* fresh = std::realloc(params, sizeof(TeskParameterDescRecord) * static_cast<size_t>(grown));
    // A failed realloc leaves the old block alive. Throwing before params and capacity are
    // assigned keeps the table as it was.
    if (!fresh) throw std::bad_alloc();
    params = static_cast<TeskParameterDescRecord*>(fresh);
    capacity = grown;
  }
  TeskParameterDescRecord& r = params[numParams++];
  // realloc leaves the added memory undefined. Zeroing gives hasDefault 0, a null stringDefault
  // that the destructor can free, and interfaceId 0, meaning any plug-in.
  std::memset(&r, 0, sizeof(r));
  // Must follow the memset. A transform or matrix declared without a default then holds the
  // identity and not an all-zero matrix that would collapse everything to a point.
  setTransform(r, Transform::identity());
  Matrix identity = Matrix::identity();
  // Copies 36 bytes, so it relies on Matrix being laid out as nine consecutive floats.
  std::memcpy(r.matrixDefault, &identity, sizeof(r.matrixDefault));
  // Private copies of the texts, so callers may pass strings that do not outlive the call.
  r.name = duplicateText(name);
  r.type = type;
  r.count = count;
  r.description = duplicateText(description);
  r.uiHint = duplicateText(hint);
  return &r;
}

// Declares a parameter of a type chosen by the caller without a default of its own: the record
// keeps the zeros and identities set by append.
int TeskParameterListDesc::addParam(const char* name, TeskParameterType type, int count, const char* description,
                                    const char* hint) {
  return append(name, type, count, description, hint) ? 1 : 0;
}

// Shares intDefault with the int parameters, stored as exactly 0 or 1. hasDefault stays 0 here as
// in the other non-texture calls, so it does not tell whether a plain parameter was given a
// default.
int TeskParameterListDesc::addParamBool(const char* name, bool def, int count, const char* description, const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_BOOL, count, description, hint);
  if (r) r->intDefault = def ? 1 : 0;
  return r ? 1 : 0;
}

int TeskParameterListDesc::addParamInt(const char* name, int def, int count, const char* description, const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_INT, count, description, hint);
  if (r) r->intDefault = def;
  return r ? 1 : 0;
}

int TeskParameterListDesc::addParamFloat(const char* name, float def, int count, const char* description, const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_FLOAT, count, description, hint);
  if (r) r->floatDefault = def;
  return r ? 1 : 0;
}

int TeskParameterListDesc::addParamDouble(const char* name, double def, int count, const char* description,
                                          const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_DOUBLE, count, description, hint);
  if (r) r->doubleDefault = def;
  return r ? 1 : 0;
}

int TeskParameterListDesc::addParamColor(const char* name, const Color& def, int count, const char* description,
                                         const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_COLOR, count, description, hint);
  if (r) {
    r->colorDefault[0] = def.r;
    r->colorDefault[1] = def.g;
    r->colorDefault[2] = def.b;
  }
  return r ? 1 : 0;
}

// Alpha goes last, in entry 3, after red, green and blue; the default lives apart from the
// three-entry colorDefault.
int TeskParameterListDesc::addParamAColor(const char* name, const AColor& def, int count, const char* description,
                                          const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_ACOLOR, count, description, hint);
  if (r) {
    r->acolorDefault[0] = def.color.r;
    r->acolorDefault[1] = def.color.g;
    r->acolorDefault[2] = def.color.b;
    r->acolorDefault[3] = def.alpha;
  }
  return r ? 1 : 0;
}

int TeskParameterListDesc::addParamVector(const char* name, const Vector& def, int count, const char* description,
                                          const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_VECTOR, count, description, hint);
  if (r)
    for (int k = 0; k < 3; k++) r->vectorDefault[k] = def[k];
  return r ? 1 : 0;
}

// The default is copied only after append has accepted the name, so a refused duplicate allocates
// nothing. A null default stays null.
int TeskParameterListDesc::addParamString(const char* name, const char* def, int count, const char* description,
                                          const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_STRING, count, description, hint);
  if (r) r->stringDefault = duplicateText(def);
  return r ? 1 : 0;
}

int TeskParameterListDesc::addParamMatrix(const char* name, const Matrix& def, int count, const char* description,
                                          const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_MATRIX, count, description, hint);
  if (r) std::memcpy(r->matrixDefault, &def, sizeof(r->matrixDefault));
  return r ? 1 : 0;
}

int TeskParameterListDesc::addParamTransform(const char* name, const Transform& def, int count, const char* description,
                                             const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_TRANSFORM, count, description, hint);
  if (r) setTransform(*r, def);
  return r ? 1 : 0;
}

// The flag comes before the count: (name, def, 1, -1, "text") registers flag 1 on a single value,
// whereas (name, def, -1, "text") picks the overload above, with count -1 and flag 0.
int TeskParameterListDesc::addParamTransform(const char* name, const Transform& def, int flag, int count,
                                             const char* description, const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_TRANSFORM, count, description, hint);
  if (!r) return 0;
  setTransform(*r, def);
  r->transformFlag = flag;
  return 1;
}

// An answer of 0 is ambiguous: the name may be unknown, of another type, or a transform whose flag
// is 0.
int TeskParameterListDesc::getTransformFlag(const char* name) const {
  const int i = findParam(name);
  return i >= 0 && params[i].type == PARAM_TRANSFORM ? params[i].transformFlag : 0;
}

// The interface is only recorded here; no value is checked against it at declaration.
int TeskParameterListDesc::addParamPlugin(const char* name, PluginInterfaceId iface, int count, const char* description,
                                          const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_PLUGIN, count, description, hint);
  if (r) r->interfaceId = iface;
  return r ? 1 : 0;
}

int TeskParameterListDesc::addParamTexture(const char* name, int count, const char* description, const char* hint) {
  return append(name, PARAM_TEXTURE, count, description, hint) ? 1 : 0;
}

// hasDefault separates a declared default from none, which the numbers alone cannot do: a
// transparent black default is four zeros, just like an untouched record.
int TeskParameterListDesc::addParamTexture(const char* name, const AColor& def, int count, const char* description,
                                           const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_TEXTURE, count, description, hint);
  if (r) {
    r->hasDefault = 1;
    r->acolorDefault[0] = def.color.r;
    r->acolorDefault[1] = def.color.g;
    r->acolorDefault[2] = def.color.b;
    r->acolorDefault[3] = def.alpha;
  }
  return r ? 1 : 0;
}

int TeskParameterListDesc::addParamTextureFloat(const char* name, int count, const char* description, const char* hint) {
  return append(name, PARAM_TEXTURE_FLOAT, count, description, hint) ? 1 : 0;
}

int TeskParameterListDesc::addParamTextureFloat(const char* name, float def, int count, const char* description,
                                                const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_TEXTURE_FLOAT, count, description, hint);
  if (r) {
    r->hasDefault = 1;
    r->floatDefault = def;
  }
  return r ? 1 : 0;
}

int TeskParameterListDesc::addParamTextureInt(const char* name, int count, const char* description, const char* hint) {
  return append(name, PARAM_TEXTURE_INT, count, description, hint) ? 1 : 0;
}

// Two ints before the text mean default, then count: (name, 5, -1, "text") is a single value
// defaulting to 5, while (name, -1, "text") picks the overload above and declares no default.
int TeskParameterListDesc::addParamTextureInt(const char* name, int def, int count, const char* description,
                                              const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_TEXTURE_INT, count, description, hint);
  if (r) {
    r->hasDefault = 1;
    r->intDefault = def;
  }
  return r ? 1 : 0;
}

int TeskParameterListDesc::addParamTextureVector(const char* name, int count, const char* description, const char* hint) {
  return append(name, PARAM_TEXTURE_VECTOR, count, description, hint) ? 1 : 0;
}

int TeskParameterListDesc::addParamTextureVector(const char* name, const Vector& def, int count,
                                                 const char* description, const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_TEXTURE_VECTOR, count, description, hint);
  if (r) {
    r->hasDefault = 1;
    for (int k = 0; k < 3; k++) r->vectorDefault[k] = def[k];
  }
  return r ? 1 : 0;
}

int TeskParameterListDesc::addParamTextureMatrix(const char* name, int count, const char* description, const char* hint) {
  return append(name, PARAM_TEXTURE_MATRIX, count, description, hint) ? 1 : 0;
}

// transformDefault still holds the identity here, but hasDefault is 0, so readers must test the
// flag before using it.
int TeskParameterListDesc::addParamTextureTransform(const char* name, int count, const char* description,
                                                    const char* hint) {
  return append(name, PARAM_TEXTURE_TRANSFORM, count, description, hint) ? 1 : 0;
}

int TeskParameterListDesc::addParamTextureTransform(const char* name, const Transform& def, int count,
                                                    const char* description, const char* hint) {
  TeskParameterDescRecord* r = append(name, PARAM_TEXTURE_TRANSFORM, count, description, hint);
  if (r) {
    r->hasDefault = 1;
    setTransform(*r, def);
  }
  return r ? 1 : 0;
}

// Outputs share one table and one set of names with the inputs, so an output named like an
// existing input is refused. They are declared as single values, count -1.
int TeskParameterListDesc::addOutputParamTexture(const char* name, const char* description, const char* hint) {
  return append(name, PARAM_OUTPUT_TEXTURE, -1, description, hint) ? 1 : 0;
}
int TeskParameterListDesc::addOutputParamTextureFloat(const char* name, const char* description, const char* hint) {
  return append(name, PARAM_OUTPUT_TEXTURE_FLOAT, -1, description, hint) ? 1 : 0;
}
int TeskParameterListDesc::addOutputParamTextureInt(const char* name, const char* description, const char* hint) {
  return append(name, PARAM_OUTPUT_TEXTURE_INT, -1, description, hint) ? 1 : 0;
}
int TeskParameterListDesc::addOutputParamTextureVector(const char* name, const char* description, const char* hint) {
  return append(name, PARAM_OUTPUT_TEXTURE_VECTOR, -1, description, hint) ? 1 : 0;
}
int TeskParameterListDesc::addOutputParamTextureMatrix(const char* name, const char* description, const char* hint) {
  return append(name, PARAM_OUTPUT_TEXTURE_MATRIX, -1, description, hint) ? 1 : 0;
}
int TeskParameterListDesc::addOutputParamTextureTransform(const char* name, const char* description, const char* hint) {
  return append(name, PARAM_OUTPUT_TEXTURE_TRANSFORM, -1, description, hint) ? 1 : 0;
}

// A null host is allowed and skips the notice. The answer is the total declared so far, outputs
// included, not the number newly added.
int TeskParameterListDesc::registerParameters(TeskPluginHost* host, PluginDesc* desc) {
  if (host) host->parametersRegistered(desc, this);
  return numParams;
}

// The list refers back to this description, which must therefore outlive it. The caller owns the
// result: the destructor above does not free lists, so hand it to deleteParameterList.
TeskParameterList* TeskParameterListDesc::newParameterList() { return new TeskParameterList(this); }

// Pairs with the new in newParameterList; null is accepted and does nothing.
void TeskParameterListDesc::deleteParameterList(TeskParameterList* list) { delete list; }

}  // namespace TUtils
