// The Ptex reader: per-face textures read from Ptex files, a reader cache
// shared by every texture of the process, and filters that evaluate a face
// at a point with a footprint.
//
// The interface is the Ptex library's published one: objects come from
// `PtexCache::create`, `PtexCache::get` and `PtexFilter::getFilter` and go
// back with `release()`; no object is deleted by its user.
//
// Threads: a cache and its textures may be used from any number of threads at
// once; face data is loaded on demand, shared, reference counted and evicted
// (least recently used first) when the cache's memory limit is passed. A
// filter holds per-call scratch space, so each thread uses its own filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ptex {

enum MeshType { mt_triangle, mt_quad };
enum DataType { dt_uint8, dt_uint16, dt_half, dt_float };
enum BorderMode { m_clamp, m_black, m_periodic };
// Quad edges in counter-clockwise order from the bottom (v = 0) edge. A
// triangle's edges are 0: v = 0, 1: u + v = 1, 2: u = 0.
enum EdgeId { e_bottom, e_right, e_top, e_left };

const char* MeshTypeName(MeshType mt);
const char* DataTypeName(DataType dt);
const char* BorderModeName(BorderMode m);
// Bytes of one value of the type.
int DataSize(DataType dt);
// The stored value that stands for 1.0 (255 for 8 bits, 65535 for 16, 1 for floats).
float OneValue(DataType dt);

// A face's resolution as powers of two: ulog2 = log2(texels in u).
struct Res {
  int8_t ulog2 = 0, vlog2 = 0;
  Res() = default;
  Res(int8_t u, int8_t v) : ulog2(u), vlog2(v) {}
  int u() const { return 1 << ulog2; }
  int v() const { return 1 << vlog2; }
  int size() const { return u() * v(); }
  bool operator==(const Res& r) const { return ulog2 == r.ulog2 && vlog2 == r.vlog2; }
  bool operator!=(const Res& r) const { return !(*this == r); }
};

// A face as stored in the file: resolution, the four neighbours (face id,
// -1 on a mesh border) in edge order with the neighbour's edge for each, and
// the flags.
struct FaceInfo {
  enum { flag_constant = 1, flag_hasedits = 2, flag_nbconstant = 4, flag_subface = 8 };
  Res res;
  uint8_t adjedges = 0;
  uint8_t flags = 0;
  int32_t adjfaces[4] = {-1, -1, -1, -1};

  EdgeId adjedge(int eid) const { return EdgeId((adjedges >> (2 * eid)) & 3); }
  int adjface(int eid) const { return adjfaces[eid]; }
  bool isConstant() const { return flags & flag_constant; }
  bool isNeighborhoodConstant() const { return flags & flag_nbconstant; }
  bool hasEdits() const { return flags & flag_hasedits; }
  bool isSubface() const { return flags & flag_subface; }
};

// The text of an error, as `PtexCache::get` hands it back.
class String {
 public:
  String() = default;
  String(const char* s) : text_(s ? s : "") {}
  String& operator=(const char* s) {
    text_ = s ? s : "";
    return *this;
  }
  String& operator=(const std::string& s) {
    text_ = s;
    return *this;
  }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

}  // namespace Ptex

// One opened Ptex file. Values come back normalised: 8- and 16-bit data
// divided by 255 and 65535, half floats widened.
class PtexTexture {
 public:
  virtual void release() = 0;
  virtual const char* path() = 0;
  virtual Ptex::MeshType meshType() = 0;
  virtual Ptex::DataType dataType() = 0;
  virtual Ptex::BorderMode uBorderMode() = 0;
  virtual Ptex::BorderMode vBorderMode() = 0;
  // The alpha channel's index, -1 for none.
  virtual int alphaChannel() = 0;
  virtual int numChannels() = 0;
  virtual int numFaces() = 0;
  virtual bool hasEdits() = 0;
  virtual bool hasMipMaps() = 0;
  // Stored levels: 1 is the full resolution alone.
  virtual int numLevels() = 0;
  // The face's information; an id out of range answers a face of one texel
  // with no neighbours.
  virtual const Ptex::FaceInfo& getFaceInfo(int faceid) = 0;
  // The texel (u, v) of the face at full resolution, or at the reduction
  // `res` (the full resolution halved the same number of times in u and v).
  // Channels outside the file come back as 0.
  virtual void getPixel(int faceid, int u, int v, float* result, int firstchan, int nchannels) = 0;
  virtual void getPixel(int faceid, int u, int v, float* result, int firstchan, int nchannels,
                        Ptex::Res res) = 0;
  // The face's stored average (its constant value).
  virtual void getConstantValue(int faceid, float* result, int firstchan, int nchannels) = 0;
  // The face's full-resolution data in the file's type, channels
  // interleaved, rows `stride` bytes apart (0 for packed), v-major.
  virtual void getData(int faceid, void* buffer, int stride) = 0;

 protected:
  virtual ~PtexTexture() = default;
};

class PtexInputHandler;
class PtexErrorHandler;

// The file and memory cache. `get` opens a file once and hands out the same
// texture to every caller until the cache is released.
class PtexCache {
 public:
  struct Stats {
    uint64_t memUsed = 0;       // bytes of face data held now
    uint64_t peakMemUsed = 0;   // most bytes held at once
    uint64_t filesOpen = 0;     // files the cache holds
    uint64_t blockReads = 0;    // face data blocks read and decoded
    uint64_t blockEvictions = 0;
  };

  // maxFiles: kept for the interface (0 = the default); maxMem: bytes of face
  // data kept at most (0 = no limit); premultiply: multiply colour channels
  // by alpha when read. Input and error handlers are not supported and must
  // be null.
  static PtexCache* create(int maxFiles, size_t maxMem, bool premultiply = false,
                           PtexInputHandler* inputHandler = nullptr,
                           PtexErrorHandler* errorHandler = nullptr);
  // Releases the cache and everything it holds; textures got from it must be
  // released first.
  virtual void release() = 0;
  // The texture of `path`, or null with `error` saying what is wrong (every
  // call that fails says so, not only the first).
  virtual PtexTexture* get(const char* path, Ptex::String& error) = 0;
  virtual void getStats(Stats& stats) = 0;

 protected:
  virtual ~PtexCache() = default;
};

// Filtered lookups on one texture. Each render thread uses its own filter.
class PtexFilter {
 public:
  // Any int may arrive from a caller's settings; getFilter refuses those past f_mitchell.
  enum FilterType : int { f_point, f_bilinear, f_box, f_gaussian, f_bicubic, f_bspline, f_catmullrom, f_mitchell };

  struct Options {
    int __structSize = sizeof(Options);
    FilterType filter = f_box;
    bool lerp = false;       // blend the two mip levels around the footprint's size
    float sharpness = 0.0f;  // f_bicubic: 0 is B-spline, 1 Catmull-Rom, 2/3 Mitchell
    Options() = default;
    Options(FilterType f, bool l = false, float s = 0.0f) : filter(f), lerp(l), sharpness(s) {}
  };

  // A filter for the texture (which must stay acquired while the filter
  // lives), or null when the options are not valid.
  static PtexFilter* getFilter(PtexTexture* tx, const Options& opts);

  virtual void release() = 0;
  // Evaluates `nchannels` channels from `firstchan` of face `faceid` at
  // (u, v) in [0, 1]^2 over the parallelogram footprint with sides (uw1, vw1)
  // and (uw2, vw2), scaled by `width` and widened by `blur`. Channels outside
  // the file come back as 0.
  virtual void eval(float* result, int firstchan, int nchannels, int faceid, float u, float v,
                    float uw1, float vw1, float uw2, float vw2, float width = 1, float blur = 0) = 0;

 protected:
  virtual ~PtexFilter() = default;
};
