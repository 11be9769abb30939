// The bake engine of SphericalHarmonicsExporter: the global light manager
// the exporter settings hand the core with the export flag 1. It uses the
// render as a ray tracer only. Render begin: D = S*S sample directions over
// the sphere and their basis table (in the node's object space when asked:
// the rays then go along the directions turned by the node's transform).
// Each frame begin: collect the scene's mesh nodes (ShObject), trace the
// occlusion phase (a face pass per object on the render's threads: each
// point once, by the thread that first sets its done flag under the
// engine's lock), the interreflection bounces of modes 2 and 3 (each ray
// traced anew, or read back from the occlusion rays' hit records within
// the memory budget); with adaptive_on, between the two, the refinement of
// each object (its forest, the new points baked), and write the transfer files (XML, .trsh, OBJ) named by
// the output base; frame end frees the objects. Colour queries: A black,
// B (1/255, 1/255, 1/255), C white; light samples are never weighed.
//
// Faults: an empty scene is a warning and an abort request; a node without
// mesh info a warning (the node is skipped); no node to bake (mode 0 with
// `node` unset, mode 2 with no collected node of its name) an error naming
// the plug-in, with an abort request; a file that cannot be written an
// error naming it. After an abort nothing is written.
//
// Ownership: embedded in its settings object, which outlives the render; the
// file name shares the settings' string. Threads: the settings write the
// fields before renderBegin; the face passes read everything but the points
// they own; the rest runs on the render's thread.
#pragma once
#include "framework/base/CharString.h"
#include "framework/base/CriticalSection.h"
#include "framework/base/Table.h"
#include "platform/core/TeskGlobalLightManager.h"
#include "sh/ShBasisTable.h"
#include "sh/plugins/ShObject.h"

#include <atomic>
#include <string>
#include <vector>

class Plugin;
class PluginBase;

namespace TUtils {

class ProgressCallback;
struct IntersectionData;
struct ShFacePass;

class ShExporter : public TeskGlobalLightManager {
public:
  PluginBase* getPlugin() override { return nullptr; }

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskFrameData& frame) override;
  void frameEnd(TeskFrameData& frame) override;
  Color colorQueryA(TeskContext&) override { return Color(0.0f); }
  Color evalIndirect(TeskContext&, const Color&) override { return Color(1.0f / 255.0f); }
  bool weighsLightSamples(const TeskContext&) override { return false; }
  Color colorQueryC(TeskContext&) override { return Color(1.0f); }

  // The settings' values (their hand-over writes them).
  std::string pluginName;  // of the settings object, for the messages
  // What is baked (the settings' `mode`, 0 to 3): one object or all, occlusion or interreflection.
  int mode = 0;
  int maxBand = 3;         // L: the highest band (`bands` - 1)
  int numCoeffs = 16;      // B*B coefficients of a transfer vector
  int animOn = 0;
  int subdivs = 50;        // S: S*S sample directions per point
  float rayBias = 0.001f;
  CharString fileName{"C:\\temp"};
  int perNormal = 0;
  PluginBase* node = nullptr;  // baked in the one-object modes, or null
  std::string nodeName;        // its instance name (empty without one)
  int adaptiveOn = 0;
  float adaptiveThresh = 0.1f;
  int adaptiveDepth = 3;
  float adaptiveEdgeSq = 0.1f * 0.1f;  // the square of `adaptive_edge`
  int saveObj = 0;
  // By mode (modes 0 and 1 bake occlusion alone: no bounces, no hit records).
  int objectSpace = 0;
  int bounces = 0;
  int hitRecording = 0;
  int maxMemUsage = 0;     // megabytes (2^20 bytes) of hit records
  int fileFormat = 0;      // 0 XML, 1 binary .trsh, 2 both

  // The frame's collected objects, in render-index order (for tests).
  const std::vector<ShObject>& getObjects() const { return objects; }
  // How many points the face passes evaluated, and how many objects had hit
  // records, over the render (for tests).
  long long getPointsEvaluated() const { return pointsEvaluated; }
  // How many rays the face passes traced (or read back), over the render (for the benchmark).
  long long getRaysTraced() const { return raysTraced; }
  int getObjectsWithRecords() const { return objectsWithRecords; }

private:
  friend struct ShFacePass;
  // Collection.
  void addNode(Plugin* plugin);
  bool collect();
  int findObject(int renderIndex) const;
  // The phases.
  void bake();
  void startPhase(const char* title, int total);
  void endPhase();
  void runFacePass(ShObject& object, bool bounce, bool reports);
  bool refine(ShObject& object);
  // The cosine of direction d about point p's normal (in double, rounded to float).
  float sampleCosine(const ShObject& object, int p, int d) const;
  // The context's ray from `origin` along direction d; true on a hit, taken into the context.
  bool traceDirection(TeskContext& rc, const Vector& origin, int d, IntersectionData& hit);
  void occlusionSample(TeskContext& rc, const Vector& origin, int d, ShObject& object, int p);
  void bounceSampleTraced(TeskContext& rc, const Vector& origin, int d, ShObject& object, int p);
  void bounceSampleRecorded(TeskContext& rc, const Vector& origin, int d, ShObject& object, int p);
  void addBounce(ShObject& object, int p, const ShObject& other, int face, const Vector& bary, int thread,
                 const float weight[3]);
  void allocateHitRecords(ShObject& object);
  bool aborted() const;
  void fail(const std::string& text);
  // The outputs.
  void writeOutputs();
  void writeObj(const std::string& base);

  TeskRenderer* renderer = nullptr;
  ProgressCallback* progress = nullptr;
  double frameTime = 0;
  int frameNumber = 0;
  Table<Vector> directions{1000};  // D unit directions the rays take
  ShBasisTable basis;              // of the unturned directions
  float scale = 0;                 // 4 / D
  std::vector<ShObject> objects;
  int target = -1;
  CriticalSection doneLock;
  int progressOffset = 0;
  long long recordMegabytes = 0;  // of the hit records made this frame
  std::vector<float> scratch;  // K*3 floats per render thread (bounces)
  int scratchThreads = 0;
  std::atomic<long long> pointsEvaluated{0};
  std::atomic<long long> raysTraced{0};
  int objectsWithRecords = 0;
};

}  // namespace TUtils
