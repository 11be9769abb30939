// One map channel of a compiled mesh: uvw vertices and faces (uvw face i
// belongs to mesh face i), the uvw and uvw-derivative queries at a hit, and the
// inverse question (which face holds a uvw point). The smoothed derivatives and
// the uv search tree are built on first use by whichever render thread asks.
#pragma once
#include "framework/base/CharString.h"
#include "framework/base/CriticalSection.h"
#include "framework/base/Matrix.h"
#include "framework/base/SharedArray.h"

#include <atomic>

namespace TUtils {

class TeskContext;
class MeshInfoBase;
class UVTree;

struct UVWAndDerivs {
  Matrix derivs;
  Vector uvw;
};

// The matrix that maps the object-space edges of (P0, P1, P2) onto the uvw
// edges of (T0, T1, T2); 0 for a degenerate triangle on either side.
int faceUVWDerivs(const Vector P[3], const Vector T[3], Matrix& out);

class MapChannel {
public:
  MapChannel();
  virtual ~MapChannel();
  MapChannel(const MapChannel&) = delete;
  MapChannel& operator=(const MapChannel&) = delete;

  virtual void computeSmoothDerivs(MeshInfoBase* mesh);
  virtual void getVertexDerivs(int face, int corner, Matrix& out, MeshInfoBase* mesh);
  virtual void getDerivs(const TeskContext& ctx, Matrix& out, MeshInfoBase* mesh);
  virtual void getUVWAndDerivs(const TeskContext& ctx, UVWAndDerivs& out, MeshInfoBase* mesh);
  virtual void getUVW(Vector& out, const TeskContext& ctx);
  virtual float getLastVertexWeight(const TeskContext& ctx);
  virtual void freeMem();
  // The face holding the uvw point and its corner weights, or -1 (weights untouched).
  virtual int invertMapping(const Vector& uvw, Vector& weights, float radius);

  void ensureSmoothDerivs(MeshInfoBase* mesh);
  void buildUVTree();
  // Empties the record for refilling: number -1, no data, no derived data.
  void reset();
  // A uvw face whose indices all name uvw vertices of this channel.
  bool faceValid(int face) const;

  int channelIndex = -1;
  CharString name;
  int numFaces = 0;
  int* faces = nullptr;
  SharedArray<int> faceData;
  int numVertices = 0;
  Vector* vertices = nullptr;
  SharedArray<Vector> vertexData;
  int smoothDerivs = 0;
  Matrix* vertexDerivs = nullptr;
  std::atomic<int> derivsReady{0};

private:
  PlainCriticalSection lock;
  std::atomic<UVTree*> uvTree{nullptr};
};

}  // namespace TUtils
