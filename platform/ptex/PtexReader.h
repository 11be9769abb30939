// One opened Ptex file: the header, the face table, the constant values and
// where every face's data lies at every level, all read and checked when the
// file opens; the face data itself is read, inflated and decoded on demand
// into blocks that the cache counts and evicts.
//
// A face's data at one level is a `PtexFaceLevel`: a grid of tiles (one tile
// when the file does not tile the face), each decoded into a `PtexBlock`
// holding texels in the file's data type with the channels interleaved.
// Levels the file does not store (reductions too small to be written) are
// made from the smallest stored level when first asked for.
//
// Threads: every operation may be called from any thread. Blocks are shared
// with a reference count; a block in use is never evicted. Decoding happens
// outside any lock; when two threads decode one block at once, the first to
// finish installs it.
#pragma once

#include "platform/ptex/PtexSource.h"
#include "platform/ptex/Ptexture.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Ptex {

class PtexReaderCache;

struct PtexBlock {
  static constexpr int kAbsent = -1, kEvicting = -2, kInstalling = -3;
  std::atomic<int> refs{kAbsent};  // users while loaded (>= 0), else one of the states above
  std::atomic<uint32_t> lastUse{0};  // the cache's load count when last acquired
  uint8_t* data = nullptr;  // texels, or one pixel when `constant`
  uint32_t bytes = 0;
  bool constant = false;
  uint32_t listIndex = 0;  // the cache's bookkeeping
};

// How a face's data at a level is stored.
enum PtexEncoding : uint8_t {
  enc_constant = 0,      // one pixel
  enc_zipped = 1,        // deflated planes of the channels
  enc_diffzipped = 2,    // the same, each value stored as the difference to the one before
  enc_tiled = 3,         // a tile table and tiles, each encoded as one of the three above
  enc_reduced = 4,       // not in the file: made from a finer level
  enc_faceconstant = 5,  // a constant face: the face's constant value
};

struct PtexTile {
  uint64_t offset = 0;  // encoded data in the file
  uint32_t size = 0;
  uint8_t encoding = enc_constant;
  PtexBlock block;
};

struct PtexFaceLevel {
  Res res;                // texels of the face at this level
  Res tileRes;            // texels of one tile (res when not tiled)
  int tilesU = 1, tilesV = 1;
  std::unique_ptr<PtexTile[]> tiles;
  int numTiles() const { return tilesU * tilesV; }
};

class PtexReader final : public PtexTexture {
 public:
  PtexReader(PtexReaderCache* cache, std::string path, std::unique_ptr<PtexSource> source, bool premultiply);
  ~PtexReader() override;

  // Reads and checks everything but the face data; false with `error`.
  bool open(std::string& error);

  void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  int references() const { return refs_.load(std::memory_order_relaxed); }

  // PtexTexture
  void release() override;
  const char* path() override { return path_.c_str(); }
  MeshType meshType() override { return meshType_; }
  DataType dataType() override { return dataType_; }
  BorderMode uBorderMode() override { return uBorder_; }
  BorderMode vBorderMode() override { return vBorder_; }
  int alphaChannel() override { return alphaChannel_; }
  int numChannels() override { return numChannels_; }
  int numFaces() override { return numFaces_; }
  bool hasEdits() override { return hasEdits_; }
  bool hasMipMaps() override { return numLevels_ > 1; }
  int numLevels() override { return numLevels_; }
  const FaceInfo& getFaceInfo(int faceid) override;
  void getPixel(int faceid, int u, int v, float* result, int firstchan, int nchannels) override;
  void getPixel(int faceid, int u, int v, float* result, int firstchan, int nchannels, Res res) override;
  void getConstantValue(int faceid, float* result, int firstchan, int nchannels) override;
  void getData(int faceid, void* buffer, int stride) override;

  // For the filters. `face` must be in range.
  int pixelSize() const { return pixelSize_; }
  const FaceInfo& face(int f) const { return faces_[size_t(f)]; }
  // Levels of a face run from 0 (full resolution) to maxLevel (one texel
  // across its smaller side).
  int maxLevel(int f) const;
  const uint8_t* constantPixel(int f) const { return constants_.data() + size_t(f) * size_t(pixelSize_); }
  PtexFaceLevel& faceLevel(int f, int level);
  // The tile's texels, held until `releaseTile`; never null.
  const uint8_t* acquireTile(int f, int level, PtexFaceLevel& lv, int tile);
  void releaseTile(PtexFaceLevel& lv, int tile);

  // Problems met while reading face data (the file opened, but some face's
  // data could not be decoded: it reads as the face's constant value).
  std::string firstError();
  int errorCount();

 private:
  struct LevelSlot {
    uint64_t offset = 0;
    uint32_t size = 0;
    uint8_t encoding = enc_reduced;
    std::atomic<PtexFaceLevel*> level{nullptr};
  };

  bool fail(std::string& error, const std::string& what);
  bool readBlock(uint64_t offset, uint64_t size, std::vector<uint8_t>& buffer, const uint8_t*& bytes);
  bool inflateBlock(uint64_t offset, uint64_t size, uint8_t* dst, size_t dstSize, std::string& why);
  std::unique_ptr<PtexFaceLevel> makeLevel(int f, int level);
  // Decodes a tile into a new buffer (malloc'd); false with `why`.
  bool decodeTile(int f, int level, const PtexFaceLevel& lv, int tile, uint8_t*& data, uint32_t& bytes,
                  bool& constant, std::string& why);
  bool decodeReduced(int f, int level, const PtexFaceLevel& lv, uint8_t*& data, uint32_t& bytes, bool& constant,
                     std::string& why);
  // Brings stored pixels to the cache's alpha convention.
  void convertAlpha(uint8_t* pixels, size_t count, int level) const;
  void noteError(const std::string& what);

  PtexReaderCache* cache_;
  std::string path_;
  std::unique_ptr<PtexSource> source_;
  bool premultiply_;
  std::atomic<int> refs_{0};

  MeshType meshType_ = mt_quad;
  DataType dataType_ = dt_uint8;
  BorderMode uBorder_ = m_clamp, vBorder_ = m_clamp;
  int alphaChannel_ = -1;
  int numChannels_ = 0;
  int numFaces_ = 0;
  int numLevels_ = 0;
  int pixelSize_ = 0;
  bool hasEdits_ = false;

  std::vector<FaceInfo> faces_;
  std::vector<uint8_t> constants_;      // one pixel per face
  std::vector<uint8_t> storedLevels_;   // levels of each face that the file holds
  std::vector<uint32_t> slotBase_;      // first LevelSlot of each face
  std::unique_ptr<LevelSlot[]> slots_;

  std::mutex errorMutex_;
  std::string firstError_;
  int errorCount_ = 0;
};

// Reads texels of one face level for a lookup, holding the tiles it touched
// until `clear` (or the next `bind`).
class PtexLevelReader {
 public:
  PtexLevelReader() = default;
  PtexLevelReader(const PtexLevelReader&) = delete;
  PtexLevelReader& operator=(const PtexLevelReader&) = delete;
  ~PtexLevelReader() { clear(); }

  void bind(PtexReader* reader, int face, int level);
  void clear();
  const Res& res() const { return level_->res; }
  // Texel (i, j) with i < res().u(), j < res().v(); `run` is set to how many
  // texels from i on lie in the same row of the same tile and `step` to the
  // bytes from one to the next (0 when the tile is constant).
  const uint8_t* texel(int i, int j, int& run, int& step);

 private:
  struct Held {
    int tile;
    const uint8_t* data;
  };
  PtexReader* reader_ = nullptr;
  PtexFaceLevel* level_ = nullptr;
  int face_ = 0, levelIndex_ = 0;
  std::vector<Held> held_;
};

}  // namespace Ptex
