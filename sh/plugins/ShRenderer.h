// The relight engine of SphericalHarmonicsRenderer: the global light manager
// the renderer settings hand the core with the export flag 0. At render
// begin it collects the scene's mesh nodes (ShNodeRecord, by render index,
// linked to the file's objects by their `nodeID` user attribute), the
// directional lights ("MayaLightDirect") and suns ("SunLight"), switches
// those lights off for the render (their light reaches the shading only
// through the SH coefficients), reads the all-object .trsh file, projects
// the environment and the lights onto SH and binds the nodes to the file's
// objects (once, or per frame from the frame-numbered file). Colour query B
// then answers, at a hit, the dot product of the point's transfer vector
// (walked down the object's quad forest and blended at the barycentric
// coordinates) with the light coefficients, clamped at 0. Query A is
// forwarded to the core's own manager; C answers white.
//
// Faults (each on the progress object, once): a file that cannot be read,
// a one-object file, a missing frame suffix, a node whose trshFileName
// names another file (each an error with an abort request); a node whose
// id the file lacks, or whose mesh does not fit the file's object (an
// error; the node stays unbound and shades black); a node of no mesh (a
// warning; the node is dropped).
//
// Ownership: embedded in its settings object, which outlives the render; the
// file name shares the settings' string. Threads: the brackets run on the
// render's thread; shade runs on the shading threads, reads the tables and
// writes only the scratch of its context's thread index (one block per
// render thread).
#pragma once
#include "framework/base/CharString.h"
#include "framework/base/Table.h"
#include "platform/core/TeskGlobalLightManager.h"
#include "sh/QuadForest.h"
#include "sh/ShBasisTable.h"
#include "sh/ShDiskProjector.h"
#include "sh/ShFile.h"

#include <string>
#include <vector>

class PluginBase;

namespace TUtils {

class ProgressCallback;

// One collected mesh node: its id (-1 none: never bound), its name for the
// messages, its file name, what the file gave it once bound (distribution,
// channels, coefficients, functions: -1 until bound; the coefficient array,
// the file's), the mesh's face vertex and normal indices at time 0, and the
// object's forest.
struct ShNodeRecord {
  bool used = false;  // a node of this render index was collected
  int id = -1;
  std::string name;
  std::string fileName;
  int distribution = -1, numChannels = -1, numCoeffs = -1, numFunctions = -1;
  const float* coefficients = nullptr;
  std::vector<int> faces, faceNormals;
  QuadForest forest;

  bool isBound() const { return coefficients != nullptr; }
  int numFaces() const { return int(faces.size() / 3); }
};

// A distant light as the relight projects it: the direction towards it,
// its colour and its angular radius.
struct ShDirectionalLight {
  Vector direction{0, 0, 1};
  Color color{0, 0, 0};
  float radius = 0.1f;
};

class ShRenderer : public TeskGlobalLightManager {
public:
  PluginBase* getPlugin() override { return nullptr; }

  void renderBegin(TeskRenderer* r) override;
  void renderEnd(TeskRenderer*) override;
  void frameBegin(TeskFrameData& frame) override;
  Color colorQueryA(TeskContext& rc) override;
  Color evalIndirect(TeskContext& rc, const Color&) override { return shade(rc); }
  bool weighsLightSamples(const TeskContext&) override { return false; }
  Color colorQueryC(TeskContext&) override { return Color(1.0f); }

  // The relit colour at the context's hit (black off the bound nodes).
  Color shade(TeskContext& rc);

  std::string pluginName;  // of the settings object, for the messages
  CharString fileName{"C:\\temp"};
  int useSingleTrsh = 1;
  int precalcLightPerFrame = 1;
  int sampleEnvironment = 1;
  int isHemispherical = 1;
  int subdivs = 30;
  int applyFiltering = 0;
  float filterStrength = 0.5f;

  // What the last render took (for tests): the light coefficients (K*3,
  // channels innermost), the lights collected, the file read.
  const std::vector<float>& getLightCoefficients() const { return light; }
  const std::vector<ShDirectionalLight>& getLights() const { return lights; }
  const std::string& getResolvedPath() const { return resolvedPath; }
  int getLightProjections() const { return lightProjections; }

private:
  void collectNodes();
  void collectDirectionalLights();
  void getSun();
  void switchOffDirectionalLights();
  // Reads the file at `path` (resolved) and binds it: false after the error.
  bool readAndBind(const std::string& name);
  void bindNodes();
  void sampleEnvironmentLight();
  void addDirectionalLights();
  void projectLights();
  void filterTransfer();
  void error(bool abort, const char* format, const char* text);

  TeskRenderer* renderer = nullptr;  // between renderBegin and renderEnd
  ProgressCallback* progress = nullptr;
  double frameTime = 0;
  float unitsScale = 1.0f;
  ShFile file;
  std::string resolvedPath;
  std::vector<ShNodeRecord> nodes;  // by render index
  int maxBand = -1, numCoeffs = 0, numChannels = 0;
  std::vector<float> scratch;  // K*C floats per render thread
  int scratchThreads = 0;
  Table<Vector> envDirections{1000};
  ShBasisTable envBasis;
  std::vector<float> light;  // K*3
  ShDiskProjector disk;
  std::vector<ShDirectionalLight> lights;
  int lightProjections = 0;
};

}  // namespace TUtils
