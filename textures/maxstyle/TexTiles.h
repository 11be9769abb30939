// TexTiles: bricks and tiles. Each unit square of uv holds rows of tiles
// separated by mortar gaps, in one of eight bond patterns (custom, or a
// preset that fixes the row and column modifications and the line shift).
// Rows are shifted by a fixed and a random amount, tiles can be left out
// (holes), edges are roughened by noise and each tile's colour varies by a
// noise value seeded from its place. A MappedTexture without `tile`,
// `use_3d_mapping` and `wrap` (2D, every uvw accepted); its bump is the step
// between mortar and tile.
//
// The holes and row shifts are drawn once per frame from `random_seed`, and
// only when `holes` or `random_shift` asks for them; more than maxTableCells
// cells are not drawn (the texture renders without holes and row shifts and
// says so in the log once per frame). A modified row or column whose change
// is below 1e-6 is degenerate: transparent black, no bump. `per_row` or
// `per_column` 0 modifies nothing.
//
// Threads: frameBegin is the only writer; the look-ups run on every render
// thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

#include <cstdint>
#include <vector>

namespace TUtils {

class TexTiles : public MappedTexture {
public:
  // The largest holes or row shift table built, in cells.
  static constexpr int64_t maxTableCells = int64_t(1) << 24;

  explicit TexTiles(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexTiles> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  // The tiles give no range: the widest one.
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  void frameBegin(TeskRenderer* renderer) override;

  // 1 inside a tile, 0 in mortar or a hole; -1 for a degenerate point when
  // strict (not strict: the degenerate change is skipped).
  int tileTest(const Vector& uvw, bool strict) const;

  // The edge and variance noise records (set at frameBegin), then the parameters.
  NoiseParams edgeNoise{1};
  NoiseParams varianceNoise{1};
  TextureInterface* colorMortar = nullptr;
  TextureInterface* colorTiles = nullptr;
  float horizontalCount = 1, verticalCount = 1;
  float horizontalGap = 0, verticalGap = 0;
  float colorVariance = 0, fadeVariance = 0;
  float lineShift = 0.5f, randomShift = 0, edgeRoughness = 0;
  int patternType = 0, holes = 0, randomSeed = 0;
  int rowModify = 0, columnModify = 0, perRow = 1, perColumn = 1;
  float rowChange = 1, columnChange = 1;

private:
  // The row and column settings of the pattern in effect.
  struct Layout {
    int rowModify, columnModify, perRow, perColumn;
    float rowChange, columnChange, lineShift;
  };
  // What `pattern_type` makes of the parameters.
  Layout effectiveLayout() const;
  // Where a point lies: degenerate, mortar (or a hole), and the tile's
  // colour seed.
  struct Cell {
    bool degenerate = false;
    bool mortar = false;
    float seed = 0;
  };
  Cell cellAt(const Vector& uvw, bool strict) const;
  void buildTables(TeskRenderer* renderer);

  Layout layout{};
  int nh = 0, nv = 0;
  // Hole flags by key row * nh + col: the keys of the drawn rows make one
  // run from 0, so the table is that run; a key outside it is no hole.
  std::vector<unsigned char> holeFlags;
  std::vector<float> rowShifts;
};

}  // namespace TUtils
