/*
 * Answers material queries from a parsed material file and can log each call or throw on demand. A
 * caller runs dteInitialize first, then dteCreate, then dteLoad, which fills the engine's
 * material; the type, tweak, scale and dteEvaluate calls only read that material. Most entry
 * points log their call, reject a null engine through engineOf and then give throwIfAsked its
 * chance, before doing their own work. The log and the initialized flag are shared by all engines,
 * while the material belongs to one engine.
 */
#include "platform/darktree/DteWrapper.h"

#include "platform/darktree/MaterialFile.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

struct DteEngine {
  int threadCount = 0;
  dte::Material material;  // type 0 until a file is loaded
};

namespace {

std::mutex logLock;
std::vector<std::string> callLog;
// Off until a test asks: a render evaluates millions of times, on every
// thread, and each line would queue on the lock and stay in memory.
std::atomic<bool> keepingLog{false};
// Until dteInitialize sets this, dteComponentLibsAdd returns 0 and dteCreate returns null.
bool initialized = false;
std::vector<std::string> componentFolders;

// Relaxed order is enough because the flag publishes no other data; the lines themselves are
// guarded by logLock.
bool keepsLog() { return keepingLog.load(std::memory_order_relaxed); }

void logCall(const std::string& line) {
  if (!keepsLog()) return;
  std::lock_guard<std::mutex> hold(logLock);
  callLog.push_back(line);
}

// Throws when the environment or the engine's material says this call does.
void throwIfAsked(const char* call, const DteEngine* engine) {
  // Read again on every call, so a changed variable takes effect at once. The name must match
  // exactly: "dteType" makes dteType throw but leaves dteTweak_Type alone.
  const char* forced = std::getenv("DTE_THROW");
  if ((forced && std::string(forced) == call) || (engine && engine->material.throwIn == call))
    throw std::runtime_error(std::string(call) + ": error injected");
}

DteEngine& engineOf(DteEngine* engine, const char* call) {
  if (!engine) throw std::runtime_error(std::string(call) + ": no engine");
  return *engine;
}

// The first tweak of that name wins, and a null name finds none. The pointer leads into the
// engine's material, so it must not be kept across dteLoad or dteDestroy.
const dte::Tweak* tweakNamed(const DteEngine& e, const char* name) {
  for (const auto& t : e.material.tweaks)
    if (name && t.name == name) return &t;
  return nullptr;
}

// The value of the fed tweak `tag` into out (three floats); false when it
// was not fed.
bool tweakValue(const DteEngine& e, int tag, const DteTweak* tweaks, int count, float* out) {
  // A tag the material does not list keeps type 0, and its value is then read as one float.
  int type = 0;
  for (const auto& t : e.material.tweaks)
    if (t.tag == tag) type = t.type;
  for (int i = 0; i < count; i++) {
    // An entry with a null value counts as not fed, so a later entry with the same tag can still
    // answer.
    if (tweaks[i].tag != tag || !tweaks[i].value) continue;
    if (type == 5) {
      const auto* c = static_cast<const float*>(tweaks[i].value);
      out[0] = c[0], out[1] = c[1], out[2] = c[2];
    } else if (type == 2 || type == 3) {
      // The integer is converted, not reinterpreted: a fed 3 gives 3.0 in all three floats.
      out[0] = out[1] = out[2] = float(*static_cast<const int32_t*>(tweaks[i].value));
    } else {
      out[0] = out[1] = out[2] = *static_cast<const float*>(tweaks[i].value);
    }
    return true;
  }
  return false;
}

void copy3(float* out, const float* v) { out[0] = v[0], out[1] = v[1], out[2] = v[2]; }

// What a channel the file does not list answers: the request's normal for
// the bump (21), full opacity (22), amount 3 and glossinesses 9 and 18 of
// 1, index of refraction 1.55 (16), else 0.
void neutralValue(int channel, const DteRequest& q, float* out) {
  float v = 0;
  switch (channel) {
    case 21: copy3(out, q.normal); return;
    case 3:
    case 9:
    case 18:
    case 22: v = 1; break;
    case 16: v = 1.55f; break;
    default: break;
  }
  out[0] = out[1] = out[2] = v;
}

}  // namespace

int dteInitialize() {
  logCall("dteInitialize");
  throwIfAsked("dteInitialize", nullptr);
  initialized = true;
  return 1;
}

int dteComponentLibsAdd(const char* folder) {
  logCall(std::string("dteComponentLibsAdd ") + (folder ? folder : ""));
  throwIfAsked("dteComponentLibsAdd", nullptr);
  // With the error code, a missing or unreadable path yields false, and so a return of 0, instead
  // of an exception.
  std::error_code ec;
  if (!initialized || !folder || !std::filesystem::is_directory(folder, ec)) return 0;
  componentFolders.emplace_back(folder);
  return 1;
}

void dteComponentLibsRebuild() {
  logCall("dteComponentLibsRebuild");
  throwIfAsked("dteComponentLibsRebuild", nullptr);
}

DteEngine* dteCreate(int threadCount, int flags) {
  logCall("dteCreate " + std::to_string(threadCount) + " " + std::to_string(flags));
  throwIfAsked("dteCreate", nullptr);
  if (!initialized || threadCount < 1) return nullptr;
  auto* e = new DteEngine;
  e->threadCount = threadCount;
  return e;
}

void dteLoad(DteEngine* engine, const char* path) {
  logCall(std::string("dteLoad ") + (path ? path : ""));
  DteEngine& e = engineOf(engine, "dteLoad");
  // Passes no engine, so a throw line in the previously loaded material cannot block loading the
  // next one.
  throwIfAsked("dteLoad", nullptr);
  // Resetting before parsing means a parse that throws leaves type 0 rather than the old material.
  e.material = dte::Material();
  // An empty path loads nothing: the engine answers type 0.
  if (!path || !*path) return;
  e.material = dte::parseMaterialFile(path);
  // Now the new file's own throw line counts; the material stays loaded even if this throws.
  throwIfAsked("dteLoad", &e);
}

int dteType(DteEngine* engine) {
  logCall("dteType");
  DteEngine& e = engineOf(engine, "dteType");
  throwIfAsked("dteType", &e);
  return e.material.type;
}

int dteTweak_AccessTag(DteEngine* engine, const char* name) {
  logCall(std::string("dteTweak_AccessTag ") + (name ? name : ""));
  DteEngine& e = engineOf(engine, "dteTweak_AccessTag");
  throwIfAsked("dteTweak_AccessTag", &e);
  const dte::Tweak* t = tweakNamed(e, name);
  return t ? t->tag : -1;
}

int dteTweak_Type(DteEngine* engine, const char* name) {
  logCall(std::string("dteTweak_Type ") + (name ? name : ""));
  DteEngine& e = engineOf(engine, "dteTweak_Type");
  throwIfAsked("dteTweak_Type", &e);
  const dte::Tweak* t = tweakNamed(e, name);
  return t ? t->type : 0;
}

void dteEvaluate(float* out, DteEngine* engine, const DteRequest* request, const DteTweak* tweaks, int tweakCount) {
  // A null request is logged as channel -1 before it is rejected below.
  const int channel = request ? request->channel : -1;
  // Checked here as well as in logCall, to spare building the string on every evaluation.
  if (keepsLog()) logCall("dteEvaluate " + std::to_string(channel) + " tweaks " + std::to_string(tweakCount));
  DteEngine& e = engineOf(engine, "dteEvaluate");
  throwIfAsked("dteEvaluate", &e);
  if (!out || !request) throw std::runtime_error("dteEvaluate: no output or no request");
  // These zeros are the answer for a channel out of range and for a tweak that was not fed, since
  // tweakValue then leaves out untouched.
  out[0] = out[1] = out[2] = 0;
  if (channel < 0 || channel > dte::maxChannel) return;
  const dte::Channel& c = e.material.channels[channel];
  if (!c.set) {
    neutralValue(channel, *request, out);
    return;
  }
  switch (c.source) {
    case dte::Source::constant: copy3(out, c.values); break;
    case dte::Source::point: copy3(out, request->point); break;
    case dte::Source::normal: copy3(out, request->normal); break;
    case dte::Source::view: copy3(out, request->view); break;
    case dte::Source::cameraDistance: out[0] = out[1] = out[2] = request->cameraDistance; break;
    case dte::Source::filterWidth: out[0] = out[1] = out[2] = request->filterWidth; break;
    case dte::Source::tweak: tweakValue(e, c.tweakTag, tweaks, tweakCount, out); break;
  }
}

void dteDestroy(DteEngine* engine) {
  logCall("dteDestroy");
  if (!engine) return;
  // The engine is freed even when the call reports an error.
  const std::string throwIn = engine->material.throwIn;
  delete engine;
  const char* forced = std::getenv("DTE_THROW");
  if ((forced && std::string(forced) == "dteDestroy") || throwIn == "dteDestroy")
    throw std::runtime_error("dteDestroy: error injected");
}

int dteScaleUnit(DteEngine* engine) {
  logCall("dteScaleUnit");
  DteEngine& e = engineOf(engine, "dteScaleUnit");
  throwIfAsked("dteScaleUnit", &e);
  return e.material.scaleUnit;
}

float dteScale(DteEngine* engine) {
  logCall("dteScale");
  DteEngine& e = engineOf(engine, "dteScale");
  throwIfAsked("dteScale", &e);
  return e.material.scale;
}

// Returns a copy made under the lock, so the caller can read it while other threads go on logging.
std::vector<std::string> dteCallLog() {
  std::lock_guard<std::mutex> hold(logLock);
  return callLog;
}

// Switching off keeps the lines already stored; only dteClearCallLog drops them.
void dteKeepCallLog(bool keep) { keepingLog.store(keep, std::memory_order_relaxed); }

void dteClearCallLog() {
  std::lock_guard<std::mutex> hold(logLock);
  callLog.clear();
}
