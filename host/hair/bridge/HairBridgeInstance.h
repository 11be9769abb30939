// The render side every hair bridge shares: its render-only geometry object
// (HairBridgeGeom, a GeomObject that is the renderer-for-host object of the
// temporary node and points at the hair node) and the render instances it
// makes for that node, every frame importing the hair node's evaluated
// object into strand records through the bridge's import routine and
// registering one on-demand primitive per record: HairBridgeInstanceStatic
// (one record and primitive a frame) and HairBridgeInstanceMoving (with
// motion blur: one interval record and moving primitive between each two of
// the frame's geometry samples, the inner samples imported twice).
//
// Records hold points in the core's frame (world points less the frame's
// scene offset). A failed import sends the bridge's error text (when it has
// one) to the core's progress object (type 4, level 10000) and the frame
// renders what the record holds; an interval whose end sample holds other strands than
// its start renders at rest, with one warning naming the node.
//
// The geometry object lives as long as the temporary node; it owns its
// instances between newRenderInstance and deleteRenderInstance, and each
// instance owns its records and primitives until the next frame or
// renderEnd. All calls on the render thread but the primitives' expansion
// and the shading, which only read the records.
#pragma once
#include "host/hair/bridge/HairBridgeShade.h"
#include "platform/host/sdk/Mesh.h"
#include "platform/host/sdk/Object.h"
#include "platform/host/trender/TRenderObject.h"

#include <memory>
#include <vector>

namespace TUtils {

class HairBridgeGeom;
class HairBridgeInstance;

// What importing the hair node's object at one time came to.
enum class HairImport {
  noObject,  // the hair node's world state has no object: the record is untouched
  refused,   // the import found no hair it can read: the record is left cleared
  filled,
};

// A bridge's import routine: fills the cleared record from the evaluated
// object at t (through instance.importTM); 1 when filled, 0 when the object
// carries no hair it can read.
using HairImportRoutine = int (*)(HairBridgeInstance& instance, Object* evaluated, HairBridgeGeom* geom,
                                  HairStrandData& record, TimeValue t);

// The message type and level of a failed import.
constexpr int hairImportErrorType = 4;
constexpr int hairImportErrorLevel = 10000;

class HairBridgeGeom : public GeomObject, public TRenderObject {
public:
  // errorText null: a refused import is not reported. channelSelects: the
  // records hold several texture channels and the hits answer the one asked.
  HairBridgeGeom(HairImportRoutine import, const char* errorText, const char* nodeName, bool channelSelects = false)
      : import(import), errorText(errorText), nodeName(nodeName), channelSelects(channelSelects) {}
  void* GetInterface(ULONG id) override;
  // Evaluated anew whenever asked.
  Interval ObjectValidity(TimeValue t) override { return NEVER; }
  // The icon: a filled square of 40 units, as large on the screen wherever
  // it is, in the node's frame without its scale; nothing in wireframe.
  int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override;
  int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;

  int init(ObjectState& os, INode* node, TeskCore* core) override;
  // A moving instance when the render blurs motion, else a static one.
  TRenderInstance* newRenderInstance(INode* node, TeskCore* core, int index) override;
  // The bridge's instance of the kind (the kit's own unless the bridge has its own).
  virtual HairBridgeInstance* makeInstance(bool moving);

  const HairImportRoutine import;
  const char* const errorText;
  const char* const nodeName;  // the name the host gives a new node of it
  const bool channelSelects;
  int generateW = 0;
  INode* hairNode = nullptr;
  Mesh renderMesh;  // empty: what every render-mesh request gets
};

class HairBridgeInstance : public TRenderInstance {
public:
  HairBridgeGeom* geom() const { return static_cast<HairBridgeGeom*>(object); }
  // Imports the hair node's object at t into `record` (cleared first; the
  // points moved into the core's frame). importTM is the node transform the
  // import places points with.
  HairImport importAt(TimeValue t, HairStrandData& record);
  // The error line of a failed import.
  void reportImportError();
  // Sets objToWorld and objToCam to the hair node's at t.
  void setHairTransforms(TimeValue t);

  Matrix3 importTM;
};

class HairBridgeInstanceStatic : public HairBridgeInstance {
public:
  void frameBegin(TimeValue t, TeskCore* core) override;
  int compileGeometry(TeskCore* core) override;
  void renderEnd(TeskCore* core) override;

  std::unique_ptr<HairBridgePrimitiveStatic> primitive;
  HairBoxGrowth boxGrowth = HairBoxGrowth::byMargin;
  HairStrandData record;
  HairBridgeShadeData<StaticHairMotion> shadeData;
  HairBridgeShadeInstance<StaticHairMotion> shadeInstance;
};

class HairBridgeInstanceMoving : public HairBridgeInstance {
public:
  void frameBegin(TimeValue t, TeskCore* core) override;
  int compileGeometry(TeskCore* core) override;
  void renderEnd(TeskCore* core) override;

  std::vector<std::unique_ptr<HairBridgePrimitiveMoving>> primitives;
  std::vector<MovingHairStrandData> records;
  HairBridgeShadeData<MovingHairMotion> shadeData;
  std::vector<std::unique_ptr<HairBridgeShadeInstance<MovingHairMotion>>> shadeInstances;
  int sampleCount = 0;
  int intervalCount = 0;
  // The sample times of the last frame, in order (the inner ones twice).
  std::vector<TimeValue> importTimes;
};

}  // namespace TUtils
