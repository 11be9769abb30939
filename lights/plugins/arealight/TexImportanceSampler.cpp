/*
 * Draws texture positions in proportion to their brightness and answers the matching weight for
 * any given position. build has BuildLoop fill one row of running sums per item, then chains the
 * row sums into row starts; sample searches the starts for a row and that row's sums for a column.
 * lookup derives its weight from the same table, so both agree on a cell's density. Until build
 * has run, sample and lookup answer weight 1.
 */
#include "lights/plugins/arealight/TexImportanceSampler.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

float luminance(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

// The weight is the reciprocal of the density; a density near zero gets 1e18 instead of a
// division.
float weightOf(double density) { return density >= 1e-12 ? float(1 / density) : 1e18f; }

// The cell of x in [0, 1] among n (NaN counts as 0).
int cellOf(float x, int n) {
  // x = 1 would give cell n and is pulled back to n - 1; negative x goes to cell 0.
  const double c = std::floor(double(x) * n);
  return c >= n ? n - 1 : c > 0 ? int(c) : 0;
}

}  // namespace

TexSampler::~TexSampler() {
  // A context that has a renderer goes back through that renderer; one without is deleted
  // directly.
  for (int i = 0; i < contextCount; i++)
    if (contexts[i] && contexts[i]->renderer) contexts[i]->renderer->deleteShadingContext(contexts[i]);
    else delete contexts[i];
  delete[] contexts;
  contexts = nullptr;
  contextCount = 0;
}

Color TexSampler::getColor(float u, float v, int threadIndex) {
  if (threadIndex < 0 || threadIndex >= contextCount || !contexts[threadIndex]) return Color(0.0f);
  return evalTexture(*contexts[threadIndex], texture, u, v);
}

void TexImportanceSampler::freeMem() {
  if (!rows) return;
  // Includes the extra end row that build allocates after the last texture row.
  for (int y = 0; y <= height; y++) {
    if (!rows[y]) continue;
    delete[] rows[y]->cdf;
    delete[] rows[y]->colours;
    delete rows[y];
  }
  delete[] rows;
  rows = nullptr;
}

float TexImportanceSampler::build(BmpSampler* src, int w, int h, int exportW, int exportH, float a,
                                  ThreadManager* threads, int threadCount, ProgressCallback* progress) {
  // Must run before height changes, because freeMem walks the old table by its old height.
  freeMem();
  total = 0;
  w = std::max(1, w);
  h = std::max(1, h);
  height = h;
  source = src;
  width = w;
  exportWidth = std::max(w, exportW);
  exportHeight = std::max(h, exportH);
  adaptivity = a;
  rows = new TexImportanceRow*[size_t(h) + 1]();
  for (int y = 0; y < h; y++) {
    TexImportanceRow* r = new TexImportanceRow;
    rows[y] = r;
    // The extra entry holds the full row sum, so cdf[x + 1] can be read for the last column too.
    r->cdf = new double[size_t(w) + 1]();
    r->colours = new Color[size_t(w) + 1];
    for (int x = 0; x <= w; x++) r->colours[x] = Color(0.0f);
  }
  rows[h] = new TexImportanceRow;

  BuildLoop loop(this);
  // Each item writes only its own row, so the rows need no lock; the starts need every sum and are
  // chained afterwards.
  MultiThreadedFor::execute(&loop, threads, h, std::max(1, threadCount), progress, 0);

  for (int y = 0; y < h; y++) {
    rows[y]->start = total;
    total += rows[y]->sum;
  }
  rows[h]->start = total;
  // Blends uniform starts (a = 0) with brightness-proportional ones (a = 1). Row sums 1 and 3 with
  // a = 0.5 put the second start at 0.5 * 2 + 0.5 * 1 = 1.5, so the first row is drawn with chance
  // 0.375 instead of 0.25.
  for (int y = 0; y < h; y++) rows[y]->start = (1 - double(a)) * (double(y) * total / h) + double(a) * rows[y]->start;
  return float(total / (double(w) * double(h)));
}

void BuildLoop::runItem(int y, std::atomic<int>*, int threadIndex, int) {
  TexImportanceSampler& t = *table;
  TexImportanceRow& r = *t.rows[y];
  const int W = t.width;
  const double a = t.adaptivity;
  double s = 0;
  const float v = (float(y) + 0.5f) / float(t.height);
  for (int x = 0; x < W; x++) {
    const float u = (float(x) + 0.5f) / float(W);
    const Color c = t.source ? t.source->getColor(u, v, threadIndex) : Color(0.0f);
    r.colours[x] = c;
    r.cdf[x] = s;
    s += luminance(c);
  }
  r.colours[W] = Color(0.0f);
  r.cdf[W] = s;
  r.sum = s;
  // The same blend within the row; the end entry needs none, since both parts equal s there.
  for (int x = 0; x < W; x++) r.cdf[x] = a * r.cdf[x] + (1 - a) * (double(x) * s / W);
}

Vector TexImportanceSampler::sample(float u1, float u2, Color& colour) const {
  colour = Color(0.0f);
  if (!rows) return Vector(u1, u2, 1);
  const int H = height, W = width;
  const double t = std::max(0.0, double(u2) * total);
  int i = H - 1;
  // Without brightness, or with u2 = 1, t reaches total and the last row is kept. Otherwise the
  // search finds start <= t < next start, which an empty row can't satisfy.
  if (t < total) {
    int lo = 0, hi = H - 1;
    i = -1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      if (t >= rows[mid + 1]->start) lo = mid + 1;
      else if (rows[mid]->start > t) hi = mid - 1;
      else {
        i = mid;
        break;
      }
    }
    if (i < 0) return Vector(u1, u2, 1);
  }
  const double ds = rows[i + 1]->start - rows[i]->start;
  // The remainder within the row keeps v continuous. With starts 0, 1.5 and 4, u2 = 0.5 gives t =
  // 2, row 1, f = 0.2 and v = 0.6, at density 2 * 2.5 / 4 = 1.25.
  const double f = ds == 0 ? 0.0 : (t - rows[i]->start) / ds;
  const float v = float((i + f) / H);
  const double pv = total == 0 ? 0.0 : H * ds / total;

  const TexImportanceRow& r = *rows[i];
  const double s = std::max(0.0, double(u1) * r.sum);
  int j = W - 1;
  if (s < r.sum) {
    int lo = 0, hi = W - 1;
    j = -1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      if (s >= r.cdf[mid + 1]) lo = mid + 1;
      else if (r.cdf[mid] > s) hi = mid - 1;
      else {
        j = mid;
        break;
      }
    }
    if (j < 0) return Vector(u1, v, float(pv));
  }
  const double dc = r.cdf[j + 1] - r.cdf[j];
  const double g = dc == 0 ? 0.0 : (s - r.cdf[j]) / dc;
  const float u = float((j + g) / W);
  const double pu = r.sum == 0 ? 0.0 : W * dc / r.sum;
  colour = r.colours[j];
  return Vector(u, v, weightOf(pv * pu));
}

float TexImportanceSampler::lookup(float u, float v, Color& colour) const {
  colour = Color(0.0f);
  if (!rows) return 1;
  const int H = height, W = width;
  const int i = cellOf(v, H);
  const double pv = total == 0 ? 0.0 : (rows[i + 1]->start - rows[i]->start) * H / total;
  const TexImportanceRow& r = *rows[i];
  const int j = cellOf(u, W);
  const double pu = r.sum == 0 ? 0.0 : (r.cdf[j + 1] - r.cdf[j]) * W / r.sum;
  colour = r.colours[j];
  return weightOf(pv * pu);
}

void TexImportanceSampler::exportRows(float* out) const {
  if (!rows) return;
  const int W = width, rowLength = 4 * W + 6;
  // A row takes 4 * W + 6 floats: sum, start, W + 1 running sums and W + 1 colours. For W = 2 the
  // sums begin at 2 and the colours at 5, ending at 13. The buffer needs height + 1 such rows, the
  // last one zero after its start.
  for (int y = 0; y <= height; y++) {
    float* r = out + size_t(y) * rowLength;
    const TexImportanceRow& row = *rows[y];
    r[0] = float(row.sum);
    r[1] = float(row.start);
    if (y == height) {
      std::fill(r + 2, r + rowLength, 0.0f);
      continue;
    }
    for (int x = 0; x <= W; x++) {
      r[2 + x] = float(row.cdf[x]);
      r[3 + W + 3 * x] = row.colours[x].r;
      r[4 + W + 3 * x] = row.colours[x].g;
      r[5 + W + 3 * x] = row.colours[x].b;
    }
  }
}

}  // namespace TUtils
