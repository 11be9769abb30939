// What a strand asks of the object that owns its vertex data (the explicit
// hair primitive, a fur face's generator, a host hair bridge): how many
// vertices a strand has and how its hair is shaded. The owner outlives its
// strands and answers from any render thread without a lock.
#pragma once

namespace TUtils {

class HairGeneratorBase {
public:
  virtual ~HairGeneratorBase() = default;
  // Entries of each side table.
  virtual int getSideCount() = 0;
  // Vertices of the strand with that identifier; by default every strand
  // has the generator's knot count.
  virtual int getVertexCount(int strandId) { return getKnotCount(); }
  // Vertices per generated hair.
  virtual int getKnotCount() = 0;
  // The cosine and sine tables of getSideCount() entries each.
  virtual void getSideTables(const float** cosines, const float** sines) = 0;
  // Nonzero: plain ribbon normals, not the cylindrical ones.
  virtual int getFlatNormals() = 0;
};

}  // namespace TUtils
