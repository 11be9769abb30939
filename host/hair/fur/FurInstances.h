// The render instances of a host fur node: TeskFurInstance (no motion
// blur) and MovingTeskFurInstance (motion blur). Each frame the instance
// places the fur object's source mesh in world space (one transformed mesh,
// or one per geometry sample over the frame's motion interval) and its
// geometry registration hands the core's ray server one StaticFurPrimitive,
// or one MovingFurPrimitive per interval between consecutive samples, with
// the fur parameters read at the frame time. The fur is built on the
// source mesh in world space; the fur node's own transform plays no part.
//
// Ownership: made by TeskFur::newRenderInstance, deleted by
// deleteRenderInstance; owns its transformed meshes, primitives and shade
// objects (a primitive lives until the next registration or renderEnd).
// Threads: everything here runs on the renderer's render thread between
// frames; shading and expansion of what it made run on the core's threads.
#pragma once
#include "host/hair/fur/FurPrimitive.h"
#include "host/hair/fur/FurShading.h"
#include "platform/host/sdk/Mesh.h"
#include "platform/host/trender/StaticMeshInfo.h"
#include "platform/host/trender/TRenderObject.h"

#include <memory>

class TeskFur;

// The common base of both fur instances.
class FurInstance : public TUtils::TRenderInstance {
public:
  FurInstance(TeskFur* fur, INode* node, TUtils::TeskCore* core, int index, int motion);
  // The host's mesh queries of a node without a mesh of its own.
  Point3 GetCamVert(int) override { return Point3(0, 0, 0); }

  TeskFur* fur;
  Mesh emptyMesh;  // never filled: what the host part's mesh names
  int generateW = 0;
  int wChannel = 0;

protected:
  // The fur node's source node, or null.
  INode* sourceNode(TimeValue t) const;
  // generateW and wChannel at the frame time.
  void readWChannel();
};

class TeskFurInstance : public FurInstance {
public:
  TeskFurInstance(TeskFur* fur, INode* node, TUtils::TeskCore* core, int index);
  void frameBegin(TimeValue t, TUtils::TeskCore* core) override;
  int compileGeometry(TUtils::TeskCore* core) override;
  void renderEnd(TUtils::TeskCore* core) override;

  TUtils::StaticTransformedMesh transformedMesh;
  std::unique_ptr<StaticFurPrimitive> primitive;
  FurShadeInstance<0> shadeInstance;
  FurShadeData<0> shadeData;
};

class MovingTeskFurInstance : public FurInstance {
public:
  MovingTeskFurInstance(TeskFur* fur, INode* node, TUtils::TeskCore* core, int index);
  void frameBegin(TimeValue t, TUtils::TeskCore* core) override;
  int compileGeometry(TUtils::TeskCore* core) override;
  void renderEnd(TUtils::TeskCore* core) override;

  int sampleCount = 0;
  std::unique_ptr<TUtils::StaticTransformedMesh[]> transformedMeshes;
  int primitiveCount = 0;
  std::unique_ptr<MovingFurPrimitive[]> primitives;
  // Each primitive's shade instance and shade data.
  std::unique_ptr<FurShadeInstance<1>[]> shadeInstances;
  std::unique_ptr<FurShadeData<1>[]> shadeDatas;
};
