// The stand-in of DarkTree's engine library `dte_wrapper` (libdte_wrapper.so,
// not a deliverable): the twelve calls the DarkTree BRDF makes, over a
// material file of its own text format (see this folder's README.md) in
// place of a ".dsts" material. It answers the file's
// type, tweaks and channel values, keeps a call log for the tests, and
// throws where it is told to (the environment variable DTE_THROW, or a
// "throw <call>" line of the loaded file), so that a caller's error paths
// can be driven.
//
// Errors: every call may throw a std::runtime_error naming the call (and the
// file for dteLoad). Ownership: an engine from dteCreate is the caller's
// until dteDestroy. Threads: dteEvaluate and the tweak look-ups may run on
// many threads at once on one loaded engine; dteLoad and dteDestroy on one
// thread while nothing evaluates. The call log, when kept, takes a lock of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DteEngine;

// The request record of dteEvaluate: 64 bytes at fixed offsets.
struct DteRequest {
  float point[3];       // 0: evaluation point (uvw times the caller's scale)
  float normal[3];      // 12
  float filterWidth;    // 24
  float bumpScale;      // 28
  float frame;          // 32: the renderer's frame number
  float view[3];        // 36: view direction
  float cameraDistance; // 48: fraction between the near and the far distance
  int32_t channel;      // 52: the output channel asked for
  int32_t reserved[2];  // 56, 60: 0
};
static_assert(sizeof(DteRequest) == 64, "the request record is 64 bytes");

// One fed tweak: its access tag and its value (one int32, one float or
// three floats by the tweak's type).
struct DteTweak {
  int32_t tag;
  int32_t padding;
  const void* value;
};
static_assert(sizeof(DteTweak) == 16, "a tweak entry is 16 bytes");

// The output buffer dteEvaluate fills: every channel writes three floats (a
// one-value channel repeats its value).
inline constexpr int dteOutputFloats = 3;

int dteInitialize();
int dteComponentLibsAdd(const char* folder);
void dteComponentLibsRebuild();
DteEngine* dteCreate(int threadCount, int flags);
void dteLoad(DteEngine* engine, const char* path);
int dteType(DteEngine* engine);
int dteTweak_AccessTag(DteEngine* engine, const char* name);
int dteTweak_Type(DteEngine* engine, const char* name);
void dteEvaluate(float* out, DteEngine* engine, const DteRequest* request, const DteTweak* tweaks, int tweakCount);
void dteDestroy(DteEngine* engine);
int dteScaleUnit(DteEngine* engine);
float dteScale(DteEngine* engine);

// Test aids of the stand-in: the calls made so far, one line each ("dteLoad
// <path>", "dteEvaluate <channel>", ...), and forgetting them. The log is
// kept only from dteKeepCallLog(true) until dteKeepCallLog(false) (a render,
// which never asks, evaluates without taking its lock).
std::vector<std::string> dteCallLog();
void dteClearCallLog();
void dteKeepCallLog(bool keep);
