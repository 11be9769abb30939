/*
 * Finds the tile or mortar cell under a uv point and colours or bumps it accordingly. frameBegin
 * resolves the pattern into a layout and, when asked for, draws tables of holes and row shifts.
 * cellAt then does all the geometry in a fixed order: roughen, scale to cells, apply row and
 * column changes, shift the row, look up the hole, test the gaps. colorAt and bumpAt both build on
 * it, so the relief follows the visible edges.
 */
#include "textures/maxstyle/TexTiles.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "textures/framework/TexRandom.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace TUtils {

namespace {

// Below this a row or column change counts as zero.
constexpr float changeEpsilon = 1e-6f;

// Truncation toward zero into the int range (NaN gives 0), so that huge
// counts and coordinates convert without overflow.
int64_t truncToInt(float x) {
  if (!(x == x)) return 0;
  // As a float this limit is 2^31, so each x that gets past both tests fits an int.
  if (x >= 2147483647.0f) return INT_MAX;
  if (x <= -2147483648.0f) return INT_MIN;
  return int64_t(x);
}

// Whether `index` is one of the modified rows or columns: every `every`-th,
// counted from 1; an `every` of 0 modifies none.
bool modified(int64_t index, int every) { return every != 0 && (index + 1) % every == 0; }

}  // namespace

void TexTiles::declareParams(ParamBlock<TexTiles> p) {
  using T = TexTiles;
  MappedTexture::addMappedTextureParams(p, 0);
  p.Texture("color_mortar", AColor(0.7f, 0.7f, 0.7f, 1), "Mortar color").bind(&T::colorMortar);
  p.Texture("color_tiles", AColor(0.6f, 0.5f, 0.4f, 1), "Tiles color").bind(&T::colorTiles);
  p.Float("horizontal_count", 1.0f, "Tiles horizontal count").bind(&T::horizontalCount);
  p.Float("vertical_count", 1.0f, "Tiles vertical count").bind(&T::verticalCount);
  p.Float("color_variance", 0.0f, "Color variance").bind(&T::colorVariance);
  p.Float("horizontal_gap", 0.0f, "Horizontal gap between tiles").bind(&T::horizontalGap);
  p.Float("vertical_gap", 0.0f, "Vertical gap between tiles").bind(&T::verticalGap);
  p.Int("pattern_type", 0,
        "Tiles pattern: 0-Custom Tiles, 1-Running Bond, 2-Common Flemish Bond, 3-English Bond, 4-1/2 Running Bond, "
        "5-Stack Bond, 6-Fine Running Bond, 7-Fine Stack Bond")
      .bind(&T::patternType);
  p.Float("line_shift", 0.5f, "Line shift").bind(&T::lineShift);
  p.Float("random_shift", 0.0f, "Random shift").bind(&T::randomShift);
  p.Float("edge_roughness", 0.0f, "Edge roughness").bind(&T::edgeRoughness);
  p.Int("holes", 0, "Holes").bind(&T::holes);
  p.Int("random_seed", 0, "Random seed").bind(&T::randomSeed);
  p.Float("fade_variance", 0.0f, "Fade variance").bind(&T::fadeVariance);
  p.Int("row_modify", 0, "if 1 - custom row parameters").bind(&T::rowModify);
  p.Int("column_modify", 0, "if 1 - custom column parameters").bind(&T::columnModify);
  p.Int("per_row", 1, "every per_row row is modified by corresponding change value").bind(&T::perRow);
  p.Float("row_change", 1.0f, "row change value modifying the number of tiles in affected rows").bind(&T::rowChange);
  p.Int("per_column", 1, "every per_column column is modified by corresponding change value").bind(&T::perColumn);
  p.Float("column_change", 1.0f, "column change value modifying the number of tiles in affected columns")
      .bind(&T::columnChange);
}

// Presets differ mostly in lineShift, which cellAt adds to 0.5 on every second row. A preset value
// of 0 thus moves those rows by half a tile, and 0.5 moves them by a whole tile, which lines the
// joints up again. Unknown pattern numbers behave like 0, the custom pattern.
TexTiles::Layout TexTiles::effectiveLayout() const {
  const Layout own{rowModify, columnModify, perRow, perColumn, rowChange, columnChange, lineShift};
  switch (patternType) {
    case 1: return {0, 0, perRow, perColumn, rowChange, columnChange, 0.0f};        // running bond
    // The column change of 1 alters no size, but switching it on limits the row change to every
    // second column. In every second row, every second cell is therefore split into half-width
    // tiles.
    case 2: return {1, 1, 2, 2, 0.5f, 1.0f, lineShift};                             // common Flemish bond
    // With per_column 1 every column qualifies, so the whole of every second row gets half-width
    // tiles.
    case 3: return {1, 1, 2, 1, 0.5f, 1.0f, 0.0f};                                  // English bond
    case 4: return {0, 0, perRow, perColumn, rowChange, columnChange, 0.25f};       // 1/2 running bond
    case 5: return {0, 0, perRow, perColumn, rowChange, columnChange, 0.5f};        // stack bond
    // The column change of 0.5 also halves the tile height in those rows.
    case 6: return {1, 1, 2, 1, 0.5f, 0.5f, 0.0f};                                  // fine running bond
    case 7: return {1, 1, 2, 1, 0.5f, 0.5f, 0.5f};                                  // fine stack bond
    default: return own;
  }
}

void TexTiles::frameBegin(TeskRenderer* r) {
  MappedTexture::frameBegin(r);
  // A change too small to divide by counts as 1, so the table size falls back to the plain count.
  const float rc = rowChange > changeEpsilon ? rowChange : 1.0f;
  const float cc = columnChange > changeEpsilon ? columnChange : 1.0f;
  nh = int(truncToInt(horizontalCount / rc + lineShift));
  nv = int(truncToInt(verticalCount / cc));
  edgeNoise.frequency = 2 * std::min(horizontalCount, verticalCount);
  varianceNoise = NoiseParams(1);
  layout = effectiveLayout();
  holeFlags.clear();
  rowShifts.clear();
  // Without holes and random shifts every entry would be 0, as good as none.
  if (holes != 0 || randomShift != 0) buildTables(r);
}

void TexTiles::buildTables(TeskRenderer* r) {
  if (nv < 0) return;
  // Rows and columns can each reach 2^31, so their product needs 64 bits; it is checked before
  // anything is allocated.
  const int64_t rows = int64_t(nv) + 1;
  const int64_t columns = nh >= 0 ? int64_t(nh) + 1 : 0;
  const int64_t cells = rows * std::max<int64_t>(columns, 1);
  if (cells > maxTableCells) {
    ProgressCallback* log = r ? r->getSequenceData().progress : nullptr;
    if (log) {
      const char* name = static_cast<TeskPlugin*>(this)->getPluginName();
      log->warning("TexTiles \"%s\": %d x %d tiles are too many for holes and random row shifts (more than %lld); "
                   "the texture renders without them\n",
                   name ? name : "", nh, nv, static_cast<long long>(maxTableCells));
    }
    // The tables stay empty here, which cellAt reads as no holes and no shifts.
    return;
  }
  TexRandom random{int64_t(randomSeed)};
  // The largest key is nv * nh + nh, which equals rows * nh. With nh = 3 and nv = 1 the two rows
  // use keys 0..3 and 3..6, seven entries in all.
  if (nh >= 0) holeFlags.assign(size_t(rows * nh + 1), 0);
  rowShifts.reserve(size_t(rows));
  int64_t last = -1;
  for (int64_t row = 0; row < rows; row++) {
    for (int64_t col = 0; col < columns; col++) {
      // Drawn even for a key that is already set, so the number of draws per row stays constant.
      const float x = random.get();
      // Keys grow along the rows; a row's last key is the next row's first,
      // and the first draw of a key wins.
      const int64_t key = row * nh + col;
      // `holes` works as a percentage: 25 marks the draws below 0.25.
      if (key > last) holeFlags[size_t(key)] = 100.0f * x < float(holes) ? 1 : 0;
      last = std::max(last, key);
    }
    rowShifts.push_back(random.get() * randomShift);
  }
}

TexTiles::Cell TexTiles::cellAt(const Vector& uvw, bool strict) const {
  Cell cell;
  // The pattern is mirrored at 0 and repeats every unit: -0.25 and 1.25 both land at 0.25.
  const float au = std::fabs(uvw.x), av = std::fabs(uvw.y);
  const float fu = au - std::trunc(au), fv = av - std::trunc(av);
  float eu = 0, ev = 0;
  if (edgeRoughness != 0)
    if (const PerlinNoise* perlin = getPerlinNoise()) {
      // Two separate noise slices, z = 0 and z = 10, so that u and v are displaced independently.
      eu = float(perlin->noise(edgeNoise, 10 * fu, 10 * fv, 0));
      ev = float(perlin->noise(edgeNoise, 10 * fu, 10 * fv, 10));
    }
  // With 4 tiles and a gap of 5, the unit square spans 4.05 cells.
  float wu = horizontalGap / 100 + horizontalCount;
  float wv = verticalGap / 100 + verticalCount;
  float u = (fu + eu * edgeRoughness / 1000) * wu;
  float v = (fv + ev * edgeRoughness / 1000) * wv;
  // Both changes below are chosen by the cell before any change, so changing v first cannot alter
  // which cells the u change picks.
  const int64_t row0 = truncToInt(v), col0 = truncToInt(u);
  int64_t row = row0;
  const Layout& e = layout;
  // A change divides a coordinate and its cell width; one below 1e-6 makes
  // the point degenerate (skipped when not strict).
  auto change = [&](float by, float& coord, float& width) {
    if (by < changeEpsilon) {
      cell.degenerate = cell.degenerate || strict;
      return;
    }
    coord = coord / by;
    // Scaling the width along with the coordinate keeps the mortar equally thick in uv: a change
    // of 0.5 halves the tile and doubles the gap's share of it.
    width = width / by;
  };
  // When both kinds of change are on, a cell must lie in a modified row and a modified column to
  // be changed at all.
  if (e.columnModify && modified(col0, e.perColumn) && (!e.rowModify || modified(row0, e.perRow))) {
    change(e.columnChange, v, wv);
    row = truncToInt(v);  // row0 again when the change was skipped
  }
  if (e.rowModify && modified(row0, e.perRow) && (!e.columnModify || modified(col0, e.perColumn)))
    change(e.rowChange, u, wu);
  if (cell.degenerate) return cell;
  if (!rowShifts.empty()) {
    const int64_t n = int64_t(rowShifts.size());
    // A column change can push the row past the table, and negative counts can make it negative;
    // the double remainder wraps both into 0..n-1.
    u = u + rowShifts[size_t(((row % n) + n) % n)];
  }
  // Counted from 0, these are rows 1, 3, 5 and so on. The column is taken after the shift, so hole
  // and seed belong to the shifted tile.
  if ((row + 1) % 2 == 0) u = u + 0.5f + e.lineShift;
  const int64_t col = truncToInt(u);
  const int64_t key = int64_t(nh) * row + col;
  const bool hole = key >= 0 && key < int64_t(holeFlags.size()) && holeFlags[size_t(key)];
  // One value for the whole tile, so its shade is even. With 4 tiles, no gap and random_seed 0,
  // column 2 of row 1 gives (4 + 2) * 2 + 0.5 = 12.5.
  cell.seed = (horizontalCount + 0.01f * horizontalGap + float(col)) * float(row + 1) + 0.5f + float(randomSeed);
  // The gap as a share of the cell, taken off at both sides. With 4 tiles and a gap of 5, gu is
  // 0.2025 and the tile covers 0.2025 to 0.7975.
  const float gu = wu * horizontalGap / 100, gv = wv * verticalGap / 100;
  // A gap wider than half a cell leaves the band between the gaps again.
  const float lu = gu > 0.5f ? 1 - gu : gu;
  const float lv = gv > 0.5f ? 1 - gv : gv;
  // floor, unlike truncation, keeps the fraction at or above 0 when roughness pushes u or v below
  // 0.
  const float fx = u - std::floor(u), fy = v - std::floor(v);
  cell.mortar = hole || lu > fx || fx > 1 - lu || lv > fy || fy > 1 - lv;
  return cell;
}

int TexTiles::tileTest(const Vector& uvw, bool strict) const {
  const Cell cell = cellAt(uvw, strict);
  if (cell.degenerate) return -1;
  return cell.mortar ? 0 : 1;
}

AColor TexTiles::colorAt(TeskContext& rc, const Vector& uvw) {
  const Cell cell = cellAt(uvw, true);
  if (cell.degenerate) return AColor(0, 0, 0, 0);
  if (cell.mortar) return colorMortar ? colorMortar->getTexColor(rc) : AColor(0, 0, 0, 1);
  AColor c = colorTiles ? colorTiles->getTexColor(rc) : AColor(1, 1, 1, 1);
  const PerlinNoise* perlin = getPerlinNoise();
  const float n = perlin ? float(perlin->noise(varianceNoise, cell.seed, 0, 0)) : 0.0f;
  // The variance scales colour and alpha, the fade only the colour. With n = 0.5, a variance of
  // 0.4 and a fade of 0.2, alpha is scaled by 1.2 and colour by 1.2 * 1.1 = 1.32.
  const float colorFactor = 1 + n * colorVariance;
  c.color = c.color * colorFactor * (1 + n * fadeVariance);
  c.alpha *= colorFactor;
  c.color = Color::clamp(c.color, 0, 1);
  return c;
}

void TexTiles::colorBoundsAt(AColor& lo, AColor& hi) {
  lo = AColor(-1e18f, -1e18f, -1e18f, -1e18f);
  hi = AColor(1e18f, 1e18f, 1e18f, 1e18f);
}

Vector TexTiles::bumpAt(TeskContext& rc, const Vector& uvw, const Vector& fp) {
  const int t0 = tileTest(uvw, true);
  if (t0 < 0) return Vector(0, 0, 0);
  // The neighbours are tested without strict, so they give 0 or 1; a -1 would enter the difference
  // as a false step.
  const int t1 = tileTest(Vector(uvw.x + fp.x, uvw.y, uvw.z), false);
  const int t2 = tileTest(Vector(uvw.x, uvw.y + fp.y, uvw.z), false);
  float gu = float(t1 - t0), gv = float(t2 - t0);
  // With no footprint the neighbour is the same point and the difference is already 0, so skipping
  // the division loses nothing.
  if (fp.x != 0) gu /= fp.x;
  if (fp.y != 0) gv /= fp.y;
  const float mi = colorMortar ? colorMortar->getTexColor(rc).color.intensity() : 0.0f;
  const Vector mb = colorMortar ? colorMortar->getTexBump(rc) : Vector(0, 0, 0);
  const float ti = colorTiles ? colorTiles->getTexColor(rc).color.intensity() : 0.0f;
  const Vector tb = colorTiles ? colorTiles->getTexBump(rc) : Vector(0, 0, 0);
  // The step's height follows the brightness difference. Tiles at 0.6 and mortar at 0.2 give k =
  // 0.004; entering a tile over a footprint of 0.01 makes gu 100 and the x bump -0.4.
  const float k = 0.01f * (ti - mi);
  const float t = float(t0);
  // t is exactly 0 or 1 here, so it selects the mortar's or the tile's own bump rather than mixing
  // them.
  return Vector(-gu * k + mb.x + (tb.x - mb.x) * t, -gv * k + mb.y + (tb.y - mb.y) * t, mb.z + (tb.z - mb.z) * t);
}

}  // namespace TUtils
