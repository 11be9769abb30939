// The texture importance table of textured area lights (rectangle, dome):
// a W x H presampling of a colour source with a luminance distribution over
// the rows and one inside every row, each blended with the uniform
// distribution by the adaptivity a (1: in proportion to luminance, 0:
// uniform). sample() turns two uniform numbers into a point of the unit
// square, the colour of its cell and its weight (the reciprocal of the
// density against uniform sampling); lookup() gives the weight and colour at
// any (u, v). u runs along a row, v across rows; (0, 0) is the first cell.
//
// Luminance is (r + g + b) / 3 in floats, summed in doubles.
//
// Threads: build fills the rows on the thread manager's workers (BuildLoop,
// one row per item), each worker evaluating the source with its own thread
// index; afterwards the table is read-only and sample/lookup run on any
// thread without a lock. build and freeMem run while nothing samples.
#pragma once
#include "framework/MultiThreadedFor.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;
class TextureInterface;

// A colour source over the unit square, called from several workers at
// once, each with its own thread index.
class BmpSampler {
public:
  virtual ~BmpSampler() = default;
  virtual Color getColor(float u, float v, int threadIndex) = 0;
};

// A texture evaluated through one shading context per render thread. The
// light's subclass prepares a context as a hit at (u, v) of its surface.
// Owns its contexts: the destructor gives each back to its renderer.
class TexSampler : public BmpSampler {
public:
  TexSampler() = default;
  ~TexSampler() override;
  TexSampler(const TexSampler&) = delete;
  TexSampler& operator=(const TexSampler&) = delete;

  Color getColor(float u, float v, int threadIndex) override;
  // Prepares `context` as a hit at (u, v) and answers the texture's colour
  // there (black without a texture).
  virtual Color evalTexture(TeskContext& context, TextureInterface* texture, float u, float v) = 0;

  TextureInterface* texture = nullptr;
  TeskContext** contexts = nullptr;  // one per render thread
  int contextCount = 0;
};

struct TexImportanceRow {
  double sum = 0;           // the row's luminance total, not blended
  double* cdf = nullptr;    // W + 1 blended partial sums at the cells' left edges
  double start = 0;         // blended total of the rows before; the sentinel's is the table's total
  Color* colours = nullptr; // W + 1 cell colours (at the cell centres); entry W black
};

class TexImportanceSampler {
public:
  TexImportanceSampler() = default;
  ~TexImportanceSampler() { freeMem(); }
  TexImportanceSampler(const TexImportanceSampler&) = delete;
  TexImportanceSampler& operator=(const TexImportanceSampler&) = delete;

  // Rebuilds the table from `source` and answers the mean cell luminance.
  // Every row starts at zero, so rows an aborted build did not reach read
  // as black. threads may be null (the caller builds alone).
  float build(BmpSampler* source, int width, int height, int exportWidth, int exportHeight, float adaptivity,
              ThreadManager* threads, int threadCount, ProgressCallback* progress);
  // (u, v, weight) for the numbers (u1, u2) in [0, 1], with the cell's colour.
  Vector sample(float u1, float u2, Color& colour) const;
  // The weight and cell colour at (u, v) (clamped to the border cells).
  float lookup(float u, float v, Color& colour) const;
  void freeMem();

  bool hasRows() const { return rows != nullptr; }
  void getExportInfo(double& totalOut, int& w, int& h, int& exportW, int& exportH) const {
    totalOut = total, w = width, h = height, exportW = exportWidth, exportH = exportHeight;
  }
  TexImportanceRow* const* getRows() const { return rows; }
  // The rows as the real-time records carry them: H + 1 blocks of 4W + 6
  // floats, each the row's sum, start, W + 1 cdf entries and W + 1 colours
  // (r, g, b); the sentinel's block holds its sum and start, then zeros.
  // Nothing without rows.
  void exportRows(float* out) const;
  float getAdaptivity() const { return adaptivity; }

private:
  friend class BuildLoop;
  double total = 0;
  TexImportanceRow** rows = nullptr;  // H + 1; row H is the sentinel without cells
  BmpSampler* source = nullptr;
  int width = 0, height = 0;
  int exportWidth = 0, exportHeight = 0;
  float adaptivity = 1;
};

// Fills one row of a table per item.
class BuildLoop : public MultiThreadedFor {
public:
  explicit BuildLoop(TexImportanceSampler* table) : table(table) {}
  void runItem(int y, std::atomic<int>* abortFlag, int threadIndex, int passValue) override;

private:
  TexImportanceSampler* table;
};

}  // namespace TUtils
