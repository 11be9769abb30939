// Filtered lookups per second for every Ptex filter type on the cell-noise
// sphere, on 1 and 8 threads, beside OpenImageIO's TextureSystem filtering a
// mip-mapped image of the same texel count with the same footprints (in
// texels), measured in the same run, with the ratios.
//
//   bench_ptex [file.ptx]
#include "platform/ptex/Ptexture.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/texture.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// One seeded list of lookups is built up front and replayed by both libraries, so their rates
// cover the same mix of footprints. main opens the Ptex file, sizes and writes a noise texture to
// match, fills the list, then hands rate one lambda per library for each filter type and thread
// count. The threads share the list, the Ptex texture and the OIIO texture system, while each
// makes its own filter or per-thread state. These shared objects are released only after rate has
// joined the last threads.
struct Lookup {
  int face;
  float u, v, uw, vw;      // face units
  float s, t, ds, dt;      // the same texel footprint on the image
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Lookups per second of `work(thread, begin, end)` over `count` lookups on
// `threads` threads.
template <typename Work>
double rate(int threads, size_t count, Work work) {
  // The clock also covers starting the threads and the setup each does before its first lookup.
  double start = now();
  std::vector<std::thread> pool;
  // Neighbouring slices share a boundary, so no lookup is skipped or run twice even when the count
  // does not divide evenly. With 400000 lookups on 8 threads, thread 1 takes 50000 up to 100000.
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] { work(t, count * size_t(t) / size_t(threads), count * size_t(t + 1) / size_t(threads)); });
  for (auto& th : pool) th.join();
  return double(count) / (now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : std::string(TESK_DATA_DIR) + "/ptex/flatsphere-cellnoise.ptx";
  PtexCache* cache = PtexCache::create(0, 100 << 20);
  Ptex::String error;
  PtexTexture* tx = cache->get(path.c_str(), error);
  if (!tx) {
    std::fprintf(stderr, "bench_ptex: %s\n", error.c_str());
    return 1;
  }
  uint64_t texels = 0;
  for (int f = 0; f < tx->numFaces(); ++f) texels += uint64_t(tx->getFaceInfo(f).res.size());
  // Doubling stops at the first square that holds all the texels: 1000000 texels give 1024, since
  // 512 x 512 is only 262144.
  int side = 1;
  while (uint64_t(side) * uint64_t(side) < texels) side *= 2;

  // The yardstick's image: as many texels (the next power of two square),
  // noise like the sphere's cells, made into a tiled mip-mapped texture.
  const std::string image = "/tmp/bench_ptex_yardstick.tx";
  {
    OIIO::ImageSpec spec(side, side, 3, OIIO::TypeDesc::UINT8);
    OIIO::ImageBuf src(spec);
    std::mt19937 rng(1);
    std::vector<uint8_t> row(size_t(side) * 3);
    for (int y = 0; y < side; ++y) {
      for (auto& x : row) x = uint8_t(rng());
      src.set_pixels(OIIO::ROI(0, side, y, y + 1, 0, 1, 0, 3), OIIO::TypeDesc::UINT8, row.data());
    }
    OIIO::ImageSpec config;
    config.tile_width = config.tile_height = 64;
    if (!OIIO::ImageBufAlgo::make_texture(OIIO::ImageBufAlgo::MakeTxTexture, src, image, config)) {
      std::fprintf(stderr, "bench_ptex: cannot make the yardstick texture\n");
      return 1;
    }
  }

  const size_t count = 400000;
  std::vector<Lookup> lookups(count);
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (Lookup& l : lookups) {
    // Faces are equally likely whatever their resolution.
    l.face = int(rng() % unsigned(tx->numFaces()));
    Ptex::Res res = tx->getFaceInfo(l.face).res;
    // The exponent is uniform, so each doubling of size is equally likely: a draw of 0.5 gives 4
    // texels.
    float texelsAcross = std::exp2(unit(rng) * 4.0f);  // 1 to 16 texels
    l.u = unit(rng), l.v = unit(rng);
    // Dividing by each resolution keeps the footprint square in texels: 4 texels on a 64 x 32 face
    // are 1/16 by 1/8.
    l.uw = texelsAcross / float(res.u()), l.vw = texelsAcross / float(res.v());
    l.s = unit(rng), l.t = unit(rng);
    l.ds = l.dt = texelsAcross / float(side);
  }

  OIIO::TextureSystem* ts = OIIO::TextureSystem::create(false);
  // The same budget as the Ptex cache above.
  ts->attribute("max_memory_MB", 100.0f);
  OIIO::ustring name(image);

  // The last five rows give OIIO identical modes, so differences between its rates there are not
  // due to the filter.
  struct Type {
    const char* name;
    PtexFilter::FilterType ptex;
    OIIO::TextureOpt::InterpMode interp;
    OIIO::TextureOpt::MipMode mip;
  } types[] = {
      {"point", PtexFilter::f_point, OIIO::TextureOpt::InterpClosest, OIIO::TextureOpt::MipModeNoMIP},
      {"bilinear", PtexFilter::f_bilinear, OIIO::TextureOpt::InterpBilinear, OIIO::TextureOpt::MipModeOneLevel},
      {"box", PtexFilter::f_box, OIIO::TextureOpt::InterpBilinear, OIIO::TextureOpt::MipModeTrilinear},
      {"gaussian", PtexFilter::f_gaussian, OIIO::TextureOpt::InterpBicubic, OIIO::TextureOpt::MipModeTrilinear},
      {"bicubic", PtexFilter::f_bicubic, OIIO::TextureOpt::InterpBicubic, OIIO::TextureOpt::MipModeTrilinear},
      {"bspline", PtexFilter::f_bspline, OIIO::TextureOpt::InterpBicubic, OIIO::TextureOpt::MipModeTrilinear},
      {"catmullrom", PtexFilter::f_catmullrom, OIIO::TextureOpt::InterpBicubic, OIIO::TextureOpt::MipModeTrilinear},
      {"mitchell", PtexFilter::f_mitchell, OIIO::TextureOpt::InterpBicubic, OIIO::TextureOpt::MipModeTrilinear},
  };
  std::printf("Ptex filters on %s (%d faces, %llu texels) beside OpenImageIO TextureSystem on a %d x %d mip map\n",
              path.c_str(), tx->numFaces(), (unsigned long long)texels, side, side);
  std::printf("%-11s %7s %14s %14s %7s\n", "filter", "threads", "Ptex lookups/s", "OIIO lookups/s", "ratio");
  // Taking in a value from every run keeps the optimizer from dropping the lookups as unused.
  std::atomic<double> sink{0.0};
  for (const Type& type : types)
    for (int threads : {1, 8}) {
      // Both caches live through the whole table, so later rows can find data that earlier ones
      // loaded.
      double ptexRate = rate(threads, count, [&](int, size_t b, size_t e) {
        // Lerp blends mip levels, as trilinear does on the OIIO side. For f_bicubic, sharpness 0.5
        // lies midway between B-spline (0) and Catmull-Rom (1).
        PtexFilter* f = PtexFilter::getFilter(tx, PtexFilter::Options(type.ptex, true, 0.5f));
        float r[3], acc = 0;
        for (size_t k = b; k < e; ++k) {
          const Lookup& l = lookups[k];
          // The zeros are the cross terms, so the footprint stays aligned with u and v.
          f->eval(r, 0, 3, l.face, l.u, l.v, l.uw, 0, 0, l.vw);
          acc += r[0];
        }
        f->release();
        sink = sink + acc;
      });
      double oiioRate = rate(threads, count, [&](int, size_t b, size_t e) {
        OIIO::TextureSystem::Perthread* info = ts->get_perthread_info();
        // Fetched once per thread, so the timed loop does not look the texture up by name.
        OIIO::TextureSystem::TextureHandle* handle = ts->get_texture_handle(name, info);
        OIIO::TextureOpt opt;
        opt.interpmode = type.interp;
        opt.mipmode = type.mip;
        float r[3], acc = 0;
        for (size_t k = b; k < e; ++k) {
          const Lookup& l = lookups[k];
          ts->texture(handle, info, opt, l.s, l.t, l.ds, 0, 0, l.dt, 3, r);
          acc += r[0];
        }
        sink = sink + acc;
      });
      // A ratio above 1 means Ptex was faster.
      std::printf("%-11s %7d %14.0f %14.0f %7.2f\n", type.name, threads, ptexRate, oiioRate, ptexRate / oiioRate);
    }
  OIIO::TextureSystem::destroy(ts);
  tx->release();
  cache->release();
  // Deleted only once the texture system that reads it is gone.
  std::remove(image.c_str());
  return sink.load() == 12345.678 ? 2 : 0;
}
