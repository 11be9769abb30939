// TexPtex's getTexColor at random hits of the wave plane's 3 x 3 grid beside
// the reader's own filter eval at the same faces and (u, v), measured in the
// same run: the ratio is what the hit-to-face mapping, the result cache and
// the colour handling add. Every hit is a new shading point (no cache hits).
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "platform/ptex/Ptexture.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace TUtils;

extern "C" PluginLibDesc* getLibDesc();

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

PluginDesc* texPtexDesc() {
  struct Finder : EnumPluginDescCallback {
    PluginDesc* found = nullptr;
    int onDesc(PluginDesc* desc) override {
      if (std::string(desc->getName()) == "TexPtex") found = desc;
      return 1;
    }
  } finder;
  getLibDesc()->enumPluginDescs(&finder);
  return finder.found;
}

TeskParamValue list(const std::vector<int>& v) {
  std::vector<TeskParamValue> items;
  for (int x : v) items.push_back(TeskParamValue::ofInt(x));
  return TeskParamValue::ofList(items);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string file =
      argc > 1 ? argv[1] : std::string(TESK_DATA_DIR) + "/ptex/dispplane-wave_lo-pPlane1.ptx";
  const int filterType = 1;  // bilinear

  // The grid: vertex (i, j) at (i, j, 0); face r * 3 + c split along its 0-2 diagonal.
  std::vector<Vector> vertices;
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++) vertices.push_back(Vector(float(i), float(j), 0));
  std::vector<int> origFaces, degrees, faces;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      const int a = r * 4 + c, b = a + 1, d = a + 4, e = a + 5;
      origFaces.insert(origFaces.end(), {a, b, e, d});
      degrees.push_back(4);
      faces.insert(faces.end(), {a, b, e, a, e, d});
    }

  PluginDesc* desc = texPtexDesc();
  Plugin* plugin = desc ? desc->newPlugin(nullptr) : nullptr;
  if (!plugin) {
    std::fprintf(stderr, "bench_texptex: no TexPtex\n");
    return 1;
  }
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  auto* texture = static_cast<TextureInterface*>(plugin->getInterface(EXT_TEXTURE));
  std::vector<TeskParamValue> v;
  for (const Vector& x : vertices) v.push_back(TeskParamValue::ofVector(x));
  tesk->setParameter(new TeskPluginParameter("vertices", TeskParamValue::ofList(v)));
  tesk->setParameter(new TeskPluginParameter("origFaces", list(origFaces)));
  tesk->setParameter(new TeskPluginParameter("origFacesDegree", list(degrees)));
  tesk->setParameter(new TeskPluginParameter("faces", list(faces)));
  tesk->setParameter(new TeskPluginParameter("ptex_file", TeskParamValue::ofText(file)));
  tesk->setParameter(new TeskPluginParameter("filter_type", TeskParamValue::ofInt(filterType)));
  TeskRenderer renderer;
  ThreadManager threads(1);
  renderer.getSequenceData().threadManager = &threads;
  tesk->renderBegin(&renderer);
  tesk->frameBegin(&renderer);

  PtexCache* cache = PtexCache::create(0, 100 << 20);
  Ptex::String error;
  PtexTexture* tx = cache->get(file.c_str(), error);
  PtexFilter* filter = tx ? PtexFilter::getFilter(tx, PtexFilter::Options(PtexFilter::FilterType(filterType))) : nullptr;
  if (!filter) {
    std::fprintf(stderr, "bench_texptex: %s\n", error.c_str());
    return 1;
  }

  // Random hits: the render triangle, its barycentrics, base and edges; and the face and (u, v) they lie at.
  const int count = 1 << 20;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0, 1);
  const size_t n = static_cast<size_t>(count);
  std::vector<TeskContext> hits(n);
  std::vector<int> hitFace(n);
  std::vector<float> hitU(n), hitV(n);
  for (int i = 0; i < count; i++) {
    const int face = int(unit(rng) * 9) % 9;
    float u = unit(rng), w = unit(rng);
    const int tri = 2 * face + (w > u ? 1 : 0);
    const int* f = &faces[size_t(3 * tri)];
    const Vector p = Vector(float(face % 3) + u, float(face / 3) + w, 0);
    TeskContext& rc = hits[size_t(i)];
    rc.rayresult.faceIndex = tri;
    rc.rayresult.p0 = vertices[size_t(f[0])];
    rc.rayresult.e1 = vertices[size_t(f[1])] - vertices[size_t(f[0])];
    rc.rayresult.e2 = vertices[size_t(f[2])] - vertices[size_t(f[0])];
    // The edges are axis-aligned or diagonal: solve p - p0 = b1 e1 + b2 e2 in x and y.
    const Vector d = p - rc.rayresult.p0, e1 = rc.rayresult.e1, e2 = rc.rayresult.e2;
    const float det = e1.x * e2.y - e2.x * e1.y;
    const float b1 = (d.x * e2.y - e2.x * d.y) / det, b2 = (e1.x * d.y - d.x * e1.y) / det;
    rc.rayresult.bary = Vector(1 - b1 - b2, b1, b2);
    rc.rayresult.hitPoint = TracePoint(p);
    rc.currentPoint = rc.rayresult.hitPoint;
    rc.shadeStamp = i + 1;
    hitFace[size_t(i)] = face;
    hitU[size_t(i)] = u;
    hitV[size_t(i)] = w;
  }

  double ours = 1e30, reader = 1e30, sinkA = 0, sinkB = 0;
  for (int round = 0; round < 3; round++) {
    double t0 = now();
    for (int i = 0; i < count; i++) sinkA += texture->getTexColor(hits[size_t(i)]).color.r;
    double t1 = now();
    float value;
    for (int i = 0; i < count; i++) {
      filter->eval(&value, 0, 1, hitFace[size_t(i)], hitU[size_t(i)], hitV[size_t(i)], 0, 0, 0, 0, 1, 0);
      sinkB += value;
    }
    double t2 = now();
    ours = std::min(ours, t1 - t0);
    reader = std::min(reader, t2 - t1);
    // A new frame: the cache starts empty again.
    tesk->frameEnd(&renderer);
    tesk->frameBegin(&renderer);
  }
  std::printf("bench_texptex: getTexColor %.1f M/s, reader's eval %.1f M/s at the same points: ratio %.2f "
              "(time per lookup, mapping and cache included; mean values %.4f %.4f)\n",
              count / ours * 1e-6, count / reader * 1e-6, ours / reader, sinkA / (3.0 * count), sinkB / (3.0 * count));
  filter->release();
  tx->release();
  cache->release();
  tesk->frameEnd(&renderer);
  tesk->renderEnd(&renderer);
  desc->deletePlugin(plugin);
  return 0;
}
