// Callback slots 75-81: the closure built-ins. Each reads its argument
// record (the byte layouts of the front end's closure structs), turns the
// closure's normal from camera into world space and hands the closure to
// the engine's pool set; without a list (the colour roads) a closure does
// nothing. A pool that cannot grow marks the run failed instead of throwing
// through the machine.
#include "glsl/host/engine/BSDFPoolSet.h"
#include "glsl/host/engine/GLSLCallbackSupport.h"
#include "glsl/host/engine/GLSLCallbacks.h"
#include "platform/glslfront/Dialect.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace TUtils::glslcallback {

namespace {

int32_t readInt(const void* record, size_t at) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof v);
  return v;
}
float readFloat(const void* record, size_t at) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof v);
  return v;
}
Vector readVector(const void* record, size_t at) { return readVec3(static_cast<const uint8_t*>(record) + at); }
Color readColor(const void* record, size_t at) {
  const Vector v = readVector(record, at);
  return Color(v.x, v.y, v.z);
}

// Whether the record's first `bytes` hold numbers only; bit i of `ints`
// marks word i as an integer field.
bool finiteRecord(const void* record, size_t bytes, uint32_t ints) {
  for (size_t word = 0; word * 4 < bytes; ++word)
    if (!(ints & (1u << word)) && !std::isfinite(readFloat(record, word * 4))) return false;
  return true;
}

// A closure record: the bytes the callback reads, the numeric part of them
// and its integer words.
struct RecordLayout {
  uint32_t bytes;
  size_t numericBytes;
  uint32_t ints;
};

// A closure of the run, when the run builds a list. A record shorter than
// its layout (a shader whose struct is not the closure's) is refused before
// a field is read; a record with arguments that are not numbers (NaN,
// infinities) adds nothing: its BSDF would answer NaN for the whole pixel.
template <class Body>
void withList(void* user, const void* record, uint32_t given, const RecordLayout& layout, Body body) {
  Run run(user);
  if (!run || !run.call->list || run.call->allocationFailed) return;
  if (!record || given < layout.bytes) {
    char text[160];
    std::snprintf(text, sizeof text, "a closure's argument struct holds %u bytes where the closure reads %u; it is left out",
                  record ? given : 0u, layout.bytes);
    return run.engine->reportShaderFault(*run.rc, ShaderFault::ShortRecord, text);
  }
  if (!finiteRecord(record, layout.numericBytes, layout.ints)) return run.engine->reportInvalidClosure(*run.rc);
  try {
    body(*run.rc, run.engine->pools, *run.call->list, *run.engine);
  } catch (const std::bad_alloc&) {
    run.call->allocationFailed = true;
  } catch (const char*) {  // a pool block's "[_SequenceBlock] Could not allocate memory"
    run.call->allocationFailed = true;
  }
}

Vector worldNormal(const MtlGLSL& e, const void* record, size_t at) {
  return normalizedIfLong(turnNormal(e, readVector(record, at)));
}

// The glossy record: colour 0, normal 12, highlight glossiness 24,
// reflection glossiness 28, subdivs 32, anisotropy 36, trace mode 40,
// transparency 44, soften 56, anisotropy rotation 60, direction 64.
struct GlossyArgs {
  Color colour, transparency;
  Vector normal, direction;
  float highlight, reflection, anisotropy, soften, rotation;
  int subdivs, traceMode;
  GlossyArgs(const MtlGLSL& e, const void* r)
      : colour(readColor(r, 0)), transparency(readColor(r, 44)), normal(worldNormal(e, r, 12)),
        highlight(readFloat(r, 24)), reflection(readFloat(r, 28)), anisotropy(readFloat(r, 36)),
        soften(readFloat(r, 56)), rotation(readFloat(r, 60)), subdivs(readInt(r, 32)), traceMode(readInt(r, 40)) {
    const Vector d = readVector(r, 64);
    direction = d.lengthSqr() != 0 ? turnNormal(e, d) : d;  // not normalised
  }
  // Without a direction of its own the lobe follows the engine's axis source.
  UVWGenInterface* axisSource(const MtlGLSL& e) const {
    return direction.lengthSqr() == 0 ? e.anisotropyAxisSource : nullptr;
  }
};

// Each record: the bytes read, the numeric part (the light closure's two
// ints after it are not tested) and the integer words.
constexpr uint32_t kGlossyInts = (1u << 8) | (1u << 10);  // subdivs, trace mode
constexpr uint32_t kGlassInts = 1u << 8;                   // subdivs
using glslfront::kClosureRecordBytes;
constexpr RecordLayout kDiffuse{kClosureRecordBytes[0], 40, 0}, kGlossy{kClosureRecordBytes[1], 76, kGlossyInts},
    kGlass{kClosureRecordBytes[4], 48, kGlassInts}, kMirror{kClosureRecordBytes[5], 36, 0},
    kLight{kClosureRecordBytes[6], 24, 0};

void diffuseClosure(const void* r, void* user, uint32_t bytes) {
  withList(user, r, bytes, kDiffuse, [&](TeskContext& rc, BSDFPoolSet& pools, GLSLBSDFList& list, const MtlGLSL& e) {
    pools.addDiffuseClosure(rc, list, readColor(r, 0), readColor(r, 28), worldNormal(e, r, 12), readFloat(r, 24));
  });
}
void phongClosure(const void* r, void* user, uint32_t bytes) {
  withList(user, r, bytes, kGlossy, [&](TeskContext& rc, BSDFPoolSet& pools, GLSLBSDFList& list, const MtlGLSL& e) {
    const GlossyArgs a(e, r);
    pools.addPhongClosure(rc, list, a.colour, a.transparency, a.normal, a.highlight, a.reflection, a.subdivs,
                          a.traceMode, a.soften);
  });
}
void blinnClosure(const void* r, void* user, uint32_t bytes) {
  withList(user, r, bytes, kGlossy, [&](TeskContext& rc, BSDFPoolSet& pools, GLSLBSDFList& list, const MtlGLSL& e) {
    const GlossyArgs a(e, r);
    pools.addBlinnClosure(rc, list, a.colour, a.transparency, a.normal, a.highlight, a.reflection, a.subdivs,
                          a.traceMode, a.soften, a.anisotropy, a.rotation, a.direction, a.axisSource(e));
  });
}
void wardClosure(const void* r, void* user, uint32_t bytes) {
  withList(user, r, bytes, kGlossy, [&](TeskContext& rc, BSDFPoolSet& pools, GLSLBSDFList& list, const MtlGLSL& e) {
    const GlossyArgs a(e, r);
    pools.addWardClosure(rc, list, a.colour, a.transparency, a.normal, a.highlight, a.reflection, a.subdivs,
                         a.traceMode, a.soften, a.anisotropy, a.rotation, a.direction, a.axisSource(e));
  });
}
void glassClosure(const void* r, void* user, uint32_t bytes) {
  withList(user, r, bytes, kGlass, [&](TeskContext& rc, BSDFPoolSet& pools, GLSLBSDFList& list, const MtlGLSL& e) {
    pools.addGlossyGlassClosure(rc, list, readColor(r, 0), readColor(r, 36), worldNormal(e, r, 12),
                                readFloat(r, 24), readFloat(r, 28), readInt(r, 32));
  });
}
void mirrorClosure(const void* r, void* user, uint32_t bytes) {
  withList(user, r, bytes, kMirror, [&](TeskContext& rc, BSDFPoolSet& pools, GLSLBSDFList& list, const MtlGLSL& e) {
    pools.addMirrorClosure(rc, list, readColor(r, 0), readColor(r, 24), worldNormal(e, r, 12));
  });
}
void lightClosure(const void* r, void* user, uint32_t bytes) {
  withList(user, r, bytes, kLight, [&](TeskContext& rc, BSDFPoolSet& pools, GLSLBSDFList& list, const MtlGLSL&) {
    pools.addTwoColourClosure(rc, list, readColor(r, 0), readColor(r, 12), readInt(r, 24), readInt(r, 28));
  });
}

}  // namespace

void fillClosureSlots(shadervm::CallbackTable& t) {
  CallbackFn* s = t.slots;
  s[kFirstClosureSlot + 0] = fn(&diffuseClosure);
  s[kFirstClosureSlot + 1] = fn(&phongClosure);
  s[kFirstClosureSlot + 2] = fn(&blinnClosure);
  s[kFirstClosureSlot + 3] = fn(&wardClosure);
  s[kFirstClosureSlot + 4] = fn(&glassClosure);
  s[kFirstClosureSlot + 5] = fn(&mirrorClosure);
  s[kFirstClosureSlot + 6] = fn(&lightClosure);
}

}  // namespace TUtils::glslcallback
