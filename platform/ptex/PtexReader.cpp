/*
 * Opens a Ptex file, checks its tables up front and decodes texels on demand. open() fills the
 * face table, the constant values and the level slots, and has to succeed before any lookup. After
 * that faceLevel() builds a level's tile list on first use, acquireTile() decodes and pins a tile,
 * and PtexLevelReader holds such pins for code that walks texels. A block found damaged after
 * opening is recorded by noteError() and reads as the face's constant value. Threads may build the
 * same level or tile at once: an atomic exchange picks one result and the others are discarded.
 */
#include "platform/ptex/PtexReader.h"

#include "platform/ptex/PtexReaderCache.h"
#include "platform/ptex/PtexUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <thread>

namespace Ptex {

namespace {

constexpr uint64_t kHeaderSize = 64;
constexpr uint64_t kExtHeaderSize = 40;
// Two resolution bytes, the packed neighbour edges, the flags and four 32-bit neighbour numbers.
constexpr uint64_t kFaceInfoSize = 20;
// A 64-bit block size, then the 32-bit sizes of the face table and the face count.
constexpr uint64_t kLevelInfoSize = 16;
constexpr int kMaxResLog = 15;  // 32768 texels across a face
// A table word keeps a block's size in its low 30 bits and the encoding in the top two.
constexpr uint32_t kSizeMask = 0x3fffffff;

// Uses malloc because tile data is released with std::free. At least one byte is requested, so a
// size of 0 does not depend on what malloc(0) returns.
uint8_t* allocateBytes(uint64_t n) { return static_cast<uint8_t*>(std::malloc(size_t(std::max<uint64_t>(n, 1)))); }

// The storage index of a triangle face's downward texel (i, j).
inline int oddTexelIndex(int i, int j, int n) {
  // Upward texels sit at j * n + i and downward ones fill the rest of the n x n square: for n = 4,
  // 10 upward and 6 downward texels make 16.
  int column, row;
  triangleTexelPosition(i, j, true, n, column, row);
  return row * n + column;
}

}  // namespace

PtexReader::PtexReader(PtexReaderCache* cache, std::string path, std::unique_ptr<PtexSource> source, bool premultiply)
    : cache_(cache), path_(std::move(path)), source_(std::move(source)), premultiply_(premultiply) {}

// slots_ is allocated after faces_ and slotBase_ are filled, so an open() that failed earlier
// leaves nothing to free here. The slot count is the last face's base plus its number of levels.
// Blocks are freed whatever their reference count, so no tile may still be held.
PtexReader::~PtexReader() {
  if (!slots_) return;
  size_t count = faces_.empty() ? 0 : slotBase_.back() + size_t(maxLevel(numFaces_ - 1)) + 1;
  for (size_t s = 0; s < count; ++s) {
    PtexFaceLevel* lv = slots_[s].level.load(std::memory_order_acquire);
    if (!lv) continue;
    for (int t = 0; t < lv->numTiles(); ++t) std::free(lv->tiles[size_t(t)].block.data);
    delete lv;
  }
}

// Only gives back a reference; nothing is destroyed here.
void PtexReader::release() { refs_.fetch_sub(1, std::memory_order_acq_rel); }

bool PtexReader::fail(std::string& error, const std::string& what) {
  error = path_ + ": " + what;
  return false;
}

// Points `bytes` straight into the source when it offers a view, otherwise at a copy in `buffer`,
// which must then outlive `bytes`. The range check comes first, so a false size cannot make the
// buffer larger than the file.
bool PtexReader::readBlock(uint64_t offset, uint64_t size, std::vector<uint8_t>& buffer, const uint8_t*& bytes) {
  if (!source_->contains(offset, size)) return false;
  bytes = source_->view(offset, size);
  if (bytes) return true;
  buffer.resize(size_t(size));
  if (!source_->read(offset, buffer.data(), size_t(size))) return false;
  bytes = buffer.data();
  return true;
}

bool PtexReader::inflateBlock(uint64_t offset, uint64_t size, uint8_t* dst, size_t dstSize, std::string& why) {
  std::vector<uint8_t> buffer;
  const uint8_t* bytes = nullptr;
  if (!readBlock(offset, size, buffer, bytes)) {
    why = "block at " + std::to_string(offset) + " of " + std::to_string(size) + " bytes lies outside the file";
    return false;
  }
  return inflateExact(bytes, size_t(size), dst, dstSize, why);
}

// Counts the halvings until the shorter side is one texel: a 2^5 x 2^3 face has levels 0 to 3, the
// last being 4 x 1. The face number is not checked.
int PtexReader::maxLevel(int f) const {
  const Res& r = faces_[size_t(f)].res;
  return std::min(r.ulog2, r.vlog2);
}

// Works through the blocks in file order and stops at the first fault, which may leave members
// partly filled. Sizes taken from the file are compared with the bytes behind them before memory
// is reserved for them.
bool PtexReader::open(std::string& error) {
  const uint64_t fileSize = source_->size();
  uint8_t header[kHeaderSize];
  if (fileSize < kHeaderSize || !source_->read(0, header, kHeaderSize))
    return fail(error, "not a Ptex file (shorter than a Ptex header)");
  if (std::memcmp(header, "Ptex", 4) != 0) return fail(error, "not a Ptex file (no \"Ptex\" identifier)");
  uint32_t version = readU32(header + 4);
  uint32_t meshType = readU32(header + 8);
  uint32_t dataType = readU32(header + 12);
  int32_t alphaChannel = int32_t(readU32(header + 16));
  uint32_t numChannels = readU16(header + 20);
  uint32_t numLevels = readU16(header + 22);
  uint32_t numFaces = readU32(header + 24);
  uint64_t extHeaderSize = readU32(header + 28);
  uint64_t faceInfoSize = readU32(header + 32);
  uint64_t constDataSize = readU32(header + 36);
  uint64_t levelInfoSize = readU32(header + 40);
  uint64_t levelDataSize = readU64(header + 48);
  uint64_t metaZipSize = readU32(header + 56);

  if (version != 1) return fail(error, "unsupported Ptex file version " + std::to_string(version));
  if (meshType > mt_quad) return fail(error, "invalid mesh type " + std::to_string(meshType));
  if (dataType > dt_float) return fail(error, "invalid data type " + std::to_string(dataType));
  if (numChannels == 0) return fail(error, "no channels");
  if (alphaChannel < -1 || alphaChannel >= int32_t(numChannels))
    return fail(error, "alpha channel " + std::to_string(alphaChannel) + " outside the " +
                           std::to_string(numChannels) + " channels");
  if (numFaces == 0) return fail(error, "no faces");
  if (numLevels == 0) return fail(error, "no levels");
  // Sides of 32768, 16384 and so on down to 1 make 16 levels.
  if (numLevels > kMaxResLog + 1) return fail(error, "more levels (" + std::to_string(numLevels) + ") than a face can have");
  meshType_ = MeshType(meshType);
  dataType_ = DataType(dataType);
  alphaChannel_ = alphaChannel;
  numChannels_ = int(numChannels);
  numFaces_ = int(numFaces);
  numLevels_ = int(numLevels);
  pixelSize_ = numChannels_ * DataSize(dataType_);

  // The blocks follow one another; all must lie inside the file.
  const uint64_t extPos = kHeaderSize;
  const uint64_t faceInfoPos = extPos + extHeaderSize;
  const uint64_t constPos = faceInfoPos + faceInfoSize;
  const uint64_t levelInfoPos = constPos + constDataSize;
  const uint64_t levelDataPos = levelInfoPos + levelInfoSize;
  // The block sizes summed so far are 32-bit fields held in 64 bits, so levelDataPos cannot wrap.
  // levelDataSize is a full 64-bit field, so it is bounded first and then subtracted rather than
  // added.
  if (levelDataSize > fileSize || levelDataPos > fileSize - levelDataSize)
    return fail(error, "truncated: the header's blocks end at " +
                           std::to_string(levelDataPos + std::min(levelDataSize, fileSize)) + ", the file has " +
                           std::to_string(fileSize) + " bytes");
  const uint64_t metaPos = levelDataPos + levelDataSize;
  // The check above ensures metaPos <= fileSize, so this difference cannot wrap.
  if (metaZipSize > fileSize - metaPos) return fail(error, "truncated: the meta data lies past the end of the file");

  // Extended header: border modes, then where the large meta data and the
  // edits lie (read only to check them: both are skipped). Newer writers keep
  // an edge filter mode in the upper half of each border mode word.
  uint8_t ext[kExtHeaderSize] = {};
  // A shorter extended header leaves the remaining bytes zero, which reads as no large meta data
  // and no edits.
  if (!source_->read(extPos, ext, size_t(std::min(extHeaderSize, kExtHeaderSize))))
    return fail(error, "unreadable extended header");
  uint32_t uBorder = readU32(ext) & 0xffff, vBorder = readU32(ext + 4) & 0xffff;
  if (uBorder > m_periodic || vBorder > m_periodic)
    return fail(error, "invalid border modes " + std::to_string(uBorder) + ", " + std::to_string(vBorder));
  uBorder_ = BorderMode(uBorder);
  vBorder_ = BorderMode(vBorder);
  uint64_t largeMetaHeaderZip = readU32(ext + 8), largeMetaSize = readU64(ext + 16);
  uint64_t editSize = readU64(ext + 24), editPos = readU64(ext + 32);
  if (largeMetaHeaderZip || largeMetaSize) {
    uint64_t largeMetaPos = metaPos + metaZipSize + 8;  // after the compatibility barrier
    // Each size is bounded by the file's before the two are added, which keeps the sum from
    // wrapping.
    if (largeMetaHeaderZip > fileSize || largeMetaSize > fileSize ||
        !source_->contains(largeMetaPos, largeMetaHeaderZip + largeMetaSize))
      return fail(error, "truncated: the large meta data lies past the end of the file");
  }
  if (editSize) {
    if (!source_->contains(editPos, editSize)) return fail(error, "truncated: the edit data lies past the end of the file");
    hasEdits_ = true;
  }

  // Face info.
  uint64_t faceBytes = uint64_t(numFaces) * kFaceInfoSize;
  // Tested before the allocation: a tiny file that claims a million faces fails here instead of
  // reserving 20 MB.
  if (!inflatePlausible(faceInfoSize, faceBytes))
    return fail(error, "face count " + std::to_string(numFaces) + " cannot come from a " +
                           std::to_string(faceInfoSize) + "-byte face info block");
  std::vector<uint8_t> raw(static_cast<size_t>(faceBytes));
  std::string why;
  if (!inflateBlock(faceInfoPos, faceInfoSize, raw.data(), raw.size(), why)) return fail(error, "face info: " + why);
  faces_.resize(numFaces);
  const int edges = meshType_ == mt_triangle ? 3 : 4;
  for (uint32_t f = 0; f < numFaces; ++f) {
    const uint8_t* p = raw.data() + f * kFaceInfoSize;
    FaceInfo& fi = faces_[f];
    int ulog = int8_t(p[0]), vlog = int8_t(p[1]);
    if (ulog < 0 || vlog < 0 || ulog > kMaxResLog || vlog > kMaxResLog)
      return fail(error, "face " + std::to_string(f) + " has an invalid resolution (2^" + std::to_string(ulog) +
                             " x 2^" + std::to_string(vlog) + ")");
    // Triangle texels are stored in an n x n square, and the index arithmetic uses a single n.
    if (meshType_ == mt_triangle && ulog != vlog)
      return fail(error, "triangle face " + std::to_string(f) + " is not square");
    fi.res = Res(int8_t(ulog), int8_t(vlog));
    fi.adjedges = p[2];
    // Flag bits other than these three are dropped.
    fi.flags = p[3] & (FaceInfo::flag_constant | FaceInfo::flag_nbconstant | FaceInfo::flag_subface);
    for (int e = 0; e < 4; ++e) {
      int32_t adj = int32_t(readU32(p + 4 + 4 * e));
      // A triangle has no fourth edge, so whatever the file holds there is replaced before the
      // range check.
      if (e >= edges) adj = -1;
      if (adj < -1 || adj >= int32_t(numFaces))
        return fail(error, "face " + std::to_string(f) + " names neighbour " + std::to_string(adj) + " of " +
                               std::to_string(numFaces) + " faces");
      if (adj >= 0 && fi.adjedge(e) >= edges)
        return fail(error, "face " + std::to_string(f) + " names a neighbour's edge " + std::to_string(fi.adjedge(e)));
      fi.adjfaces[e] = adj;
    }
  }

  // Constant values: one pixel per face.
  uint64_t constBytes = uint64_t(numFaces) * uint64_t(pixelSize_);
  if (!inflatePlausible(constDataSize, constBytes)) return fail(error, "constant data block too small for the faces");
  constants_.resize(size_t(constBytes));
  if (!inflateBlock(constPos, constDataSize, constants_.data(), constants_.size(), why))
    return fail(error, "constant data: " + why);
  // Passing level 0 marks the constants as stored unmultiplied. They are converted once here, so
  // later readers copy them as they are.
  if (premultiply_) convertAlpha(constants_.data(), numFaces, 0);

  // Levels: sizes, then each level's table of face blocks.
  if (levelInfoSize < uint64_t(numLevels) * kLevelInfoSize) return fail(error, "level info block too small");
  std::vector<uint8_t> levelInfo(size_t(numLevels * kLevelInfoSize));
  if (!source_->read(levelInfoPos, levelInfo.data(), levelInfo.size())) return fail(error, "unreadable level info");

  // storedLevels_ counts the consecutive levels, from 0 up, that the file holds for a face.
  // slotBase_ is a running sum of level counts: faces with maxLevel 3, 0 and 2 get bases 0, 4 and
  // 5, with 8 slots in all.
  storedLevels_.assign(numFaces, 0);
  slotBase_.resize(numFaces);
  uint64_t slotCount = 0;
  for (uint32_t f = 0; f < numFaces; ++f) {
    slotBase_[f] = uint32_t(slotCount);
    slotCount += uint64_t(maxLevel(int(f))) + 1;
  }
  slots_.reset(new LevelSlot[size_t(slotCount)]);

  std::vector<uint32_t> nonConstant;
  for (uint32_t f = 0; f < numFaces; ++f)
    if (!faces_[f].isConstant()) nonConstant.push_back(f);
  // Tables above level 0 carry no face numbers: entry k belongs to the k-th face of this order.
  // Faces with more levels come first and ties keep file order, so maxLevel values 2, 4, 4 give
  // faces 1, 2, 0. An unstable sort could assign data to the wrong face.
  std::vector<uint32_t> reductionOrder = nonConstant;
  std::stable_sort(reductionOrder.begin(), reductionOrder.end(),
                   [&](uint32_t a, uint32_t b) { return maxLevel(int(a)) > maxLevel(int(b)); });

  uint64_t levelPos = levelDataPos, levelsTotal = 0;
  uint32_t previousCount = numFaces;
  std::vector<uint8_t> table;
  for (uint32_t level = 0; level < numLevels; ++level) {
    const uint8_t* li = levelInfo.data() + level * kLevelInfoSize;
    uint64_t blockSize = readU64(li);
    uint64_t tableZip = readU32(li + 8);
    uint32_t count = readU32(li + 12);
    const std::string name = "level " + std::to_string(level);
    // levelsTotal never exceeds levelDataSize because of this test, so the subtraction cannot
    // wrap.
    if (blockSize > levelDataSize - levelsTotal) return fail(error, name + " lies past the level data");
    if (tableZip > blockSize) return fail(error, name + ": face table larger than the level");
    // Level 0 lists every face, constant ones included. Later levels list non-constant faces only,
    // and no more of them than the level before.
    if (level == 0 ? count != numFaces : (count > nonConstant.size() || count > previousCount))
      return fail(error, name + " claims " + std::to_string(count) + " faces");
    previousCount = count;
    if (!inflatePlausible(tableZip, uint64_t(count) * 4)) return fail(error, name + ": face table too small");
    table.resize(size_t(count) * 4);
    if (!inflateBlock(levelPos, tableZip, table.data(), table.size(), why)) return fail(error, name + " face table: " + why);
    uint64_t offset = levelPos + tableZip, end = levelPos + blockSize;
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t f = level == 0 ? k : reductionOrder[k];
      uint32_t word = readU32(table.data() + 4 * k);
      uint32_t size = word & kSizeMask;
      uint8_t encoding = uint8_t(word >> 30);
      // Keeps offset <= end through the loop, so end - offset stays valid for the next face.
      if (size > end - offset)
        return fail(error, name + ": face " + std::to_string(f) + "'s data lies past the level's end");
      // Also keeps the slot index below within the face's own slots.
      if (level > 0 && maxLevel(int(f)) < int(level))
        return fail(error, name + " holds face " + std::to_string(f) + ", which is too small for it");
      if (!faces_[f].isConstant()) {
        // The count so far has to equal this level; a gap would leave an unfilled slot below
        // storedLevels_, which makeLevel() would take for real data.
        if (storedLevels_[f] != level) return fail(error, name + " skips a level of face " + std::to_string(f));
        const Res& r = faces_[f].res;
        // A 2^5 x 2^3 face at level 2 has 2^(3 + 1) = 16 texels.
        uint64_t texels = uint64_t(1) << ((r.ulog2 - level) + (r.vlog2 - level));
        // A constant needs one whole pixel, a tiled block its 6-byte header, and a deflated block
        // enough bytes to expand to its texels. makeLevel() relies on the 6 when it subtracts the
        // header from the size.
        bool ok = encoding == enc_constant   ? size >= uint32_t(pixelSize_)
                  : encoding == enc_tiled    ? size >= 6
                                             : inflatePlausible(size, texels * uint64_t(pixelSize_));
        if (!ok)
          return fail(error, name + ": face " + std::to_string(f) + "'s data (" + std::to_string(size) +
                                 " bytes) cannot hold its texels");
        LevelSlot& slot = slots_[slotBase_[f] + level];
        slot.offset = offset;
        slot.size = size;
        slot.encoding = encoding;
        storedLevels_[f] = uint8_t(level + 1);
      }
      // Constant faces advance the offset too: their entries take part in the layout although
      // their data is not used.
      offset += size;
    }
    // Moves on by the declared size, so bytes left over after the last face are skipped.
    levelPos += blockSize;
    levelsTotal += blockSize;
  }
  return true;
}

// An unknown face yields a shared default entry, so the reference is valid for any number.
const FaceInfo& PtexReader::getFaceInfo(int faceid) {
  static const FaceInfo none;
  return faceid >= 0 && faceid < numFaces_ ? faces_[size_t(faceid)] : none;
}

// Keeps and prints the first message only; later ones just raise the count, so a badly damaged
// file does not flood stderr.
void PtexReader::noteError(const std::string& what) {
  std::lock_guard<std::mutex> lock(errorMutex_);
  if (errorCount_++ == 0) {
    firstError_ = path_ + ": " + what;
    if (!cache_->quiet()) std::fprintf(stderr, "Ptex: %s (the face reads as its constant value)\n", firstError_.c_str());
  }
}

std::string PtexReader::firstError() {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return firstError_;
}

int PtexReader::errorCount() {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return errorCount_;
}

void PtexReader::convertAlpha(uint8_t* pixels, size_t count, int level) const {
  // Level 0 and the constant values are stored unmultiplied, reductions
  // premultiplied; the cache hands out one or the other throughout.
  if (alphaChannel_ < 0) return;
  bool multiply = premultiply_ && level == 0;
  bool divide = !premultiply_ && level > 0;
  if (!multiply && !divide) return;
  const int dsize = DataSize(dataType_);
  // Scales values so that full alpha is 1: an 8-bit alpha of 255 acts as the factor 1.
  const float scale = 1.0f / OneValue(dataType_);
  std::vector<float> px(static_cast<size_t>(numChannels_));
  for (size_t p = 0; p < count; ++p) {
    uint8_t* pixel = pixels + p * size_t(pixelSize_);
    storedToFloat(dataType_, pixel, px.data(), numChannels_, scale);
    float a = px[size_t(alphaChannel_)];
    for (int c = 0; c < numChannels_; ++c) {
      if (c == alphaChannel_) continue;
      if (multiply) px[size_t(c)] *= a;
      else px[size_t(c)] = a > 0.0f ? px[size_t(c)] / a : 0.0f;
    }
    floatToStored(dataType_, px.data(), pixel, numChannels_);
  }
  (void)dsize;
}

// Describes a level without decoding its texels; only a tiled level needs reading, for its header
// and size table. Failure is not reported to the caller: it is noted and the level becomes one
// constant tile, so the result is never null.
std::unique_ptr<PtexFaceLevel> PtexReader::makeLevel(int f, int level) {
  auto lv = std::make_unique<PtexFaceLevel>();
  const FaceInfo& fi = faces_[size_t(f)];
  lv->res = Res(int8_t(fi.res.ulog2 - level), int8_t(fi.res.vlog2 - level));
  lv->tileRes = lv->res;
  const LevelSlot& slot = slots_[slotBase_[size_t(f)] + size_t(level)];
  // Makes the whole level one tile. It also serves as the fallback after a tiled level fails half
  // way, hence the reset of counts, resolution and tile array.
  auto single = [&](uint8_t encoding) {
    lv->tilesU = lv->tilesV = 1;
    lv->tileRes = lv->res;
    lv->tiles.reset(new PtexTile[1]);
    lv->tiles[0].offset = slot.offset;
    lv->tiles[0].size = slot.size;
    lv->tiles[0].encoding = encoding;
  };
  // Tested first, because open() leaves the slots of constant faces unfilled.
  if (fi.isConstant()) {
    single(enc_faceconstant);
  } else if (level >= storedLevels_[size_t(f)]) {
    // The file has no such level; decodeReduced() computes it from the coarsest stored one.
    single(enc_reduced);
  } else if (slot.encoding != enc_tiled) {
    single(slot.encoding);
  } else {
    // Tile header: tile resolution, then the deflated table of tile sizes.
    std::string why;
    uint8_t pre[6];
    // If the read below fails, these values fail the range check, so no separate flag is needed.
    int tileU = -1, tileV = -1;
    uint64_t tableZip = 0;
    if (source_->read(slot.offset, pre, 6)) {
      tileU = int8_t(pre[0]);
      tileV = int8_t(pre[1]);
      tableZip = readU32(pre + 2);
    }
    uint64_t ntiles = 0;
    bool ok = tileU >= 0 && tileV >= 0 && tileU <= lv->res.ulog2 && tileV <= lv->res.vlog2 && tableZip <= slot.size - 6;
    if (ok) {
      // A 2^6 x 2^5 level in 2^4 x 2^4 tiles has 2^(2 + 1) = 8 tiles, 4 across and 2 up.
      ntiles = uint64_t(1) << ((lv->res.ulog2 - tileU) + (lv->res.vlog2 - tileV));
      ok = inflatePlausible(tableZip, ntiles * 4);
    }
    std::vector<uint8_t> table;
    if (ok) {
      table.resize(size_t(ntiles) * 4);
      ok = inflateBlock(slot.offset + 6, tableZip, table.data(), table.size(), why);
    } else {
      why = "invalid tile header";
    }
    if (ok) {
      lv->tileRes = Res(int8_t(tileU), int8_t(tileV));
      lv->tilesU = 1 << (lv->res.ulog2 - tileU);
      lv->tilesV = 1 << (lv->res.vlog2 - tileV);
      lv->tiles.reset(new PtexTile[size_t(ntiles)]);
      // Tiles follow the size table back to back, so each offset is the sum of the sizes before
      // it.
      uint64_t offset = slot.offset + 6 + tableZip, end = slot.offset + slot.size;
      uint64_t tileTexels = uint64_t(1) << (tileU + tileV);
      for (uint64_t t = 0; t < ntiles && ok; ++t) {
        uint32_t word = readU32(table.data() + 4 * t);
        uint32_t size = word & kSizeMask;
        uint8_t encoding = uint8_t(word >> 30);
        PtexTile& tile = lv->tiles[size_t(t)];
        tile.offset = offset;
        tile.size = size;
        tile.encoding = encoding;
        if (size > end - offset) {
          ok = false;
          why = "tile " + std::to_string(t) + " lies past the face's data";
        } else if (encoding == enc_tiled || (encoding == enc_constant && size < uint32_t(pixelSize_)) ||
                   (encoding != enc_constant && !inflatePlausible(size, tileTexels * uint64_t(pixelSize_)))) {
          // A tile cannot itself be tiled, a constant tile needs a whole pixel, and the rest must
          // be able to expand to a full tile.
          ok = false;
          why = "tile " + std::to_string(t) + " has an invalid encoding or size";
        }
        offset += size;
      }
    }
    if (!ok) {
      noteError("face " + std::to_string(f) + " level " + std::to_string(level) + ": " + why);
      single(enc_faceconstant);
    }
  }
  return lv;
}

// Builds the level outside any lock. The release half of the exchange publishes the finished tile
// list, and the acquiring load above it sees that list complete. A thread that loses finds the
// winner in `expected`, and its own copy is freed with `made`. The indices are not checked.
PtexFaceLevel& PtexReader::faceLevel(int f, int level) {
  LevelSlot& slot = slots_[slotBase_[size_t(f)] + size_t(level)];
  PtexFaceLevel* lv = slot.level.load(std::memory_order_acquire);
  if (lv) return *lv;
  std::unique_ptr<PtexFaceLevel> made = makeLevel(f, level);
  PtexFaceLevel* expected = nullptr;
  if (slot.level.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return *made.release();
  return *expected;
}

// On success `data` is a malloc'd block that the caller owns, and `constant` says that it is a
// single pixel standing for the whole tile. On failure nothing stays allocated, `why` holds the
// reason and `data` must not be used.
bool PtexReader::decodeTile(int f, int level, const PtexFaceLevel& lv, int tile, uint8_t*& data, uint32_t& bytes,
                            bool& constant, std::string& why) {
  const PtexTile& t = lv.tiles[size_t(tile)];
  const size_t ps = size_t(pixelSize_);
  switch (t.encoding) {
    case enc_faceconstant:
      data = allocateBytes(ps);
      // The constants had their alpha converted in open(), so converting here would apply it
      // twice.
      std::memcpy(data, constantPixel(f), ps);
      bytes = uint32_t(ps);
      constant = true;
      return true;
    case enc_constant:
      data = allocateBytes(ps);
      if (!source_->read(t.offset, data, ps)) {
        std::free(data);
        why = "constant value lies outside the file";
        return false;
      }
      convertAlpha(data, 1, level);
      bytes = uint32_t(ps);
      constant = true;
      return true;
    case enc_zipped:
    case enc_diffzipped: {
      const size_t texels = size_t(lv.tileRes.u()) * size_t(lv.tileRes.v());
      const size_t size = texels * ps;
      // The byte count is passed on in 32 bits. An untiled 32768 x 32768 level of four 8-bit
      // channels needs 2^32 bytes, one more than fits.
      if (size > 0xffffffffu) {
        why = "tile too large";
        return false;
      }
      std::unique_ptr<uint8_t[]> planes(new uint8_t[size]);
      if (!inflateBlock(t.offset, t.size, planes.get(), size, why)) return false;
      if (t.encoding == enc_diffzipped) {
        // Each value was stored as its difference to the value before it,
        // across the whole block.
        if (dataType_ == dt_uint8) {
          uint8_t* p = planes.get();
          // Sums wrap at 256, which is how a decrease is stored: 10, 2, 255 decodes to 10, 12, 11.
          for (size_t i = 1; i < size; ++i) p[i] = uint8_t(p[i] + p[i - 1]);
        } else if (dataType_ == dt_uint16 || dataType_ == dt_half) {
          uint8_t* p = planes.get();
          uint16_t previous = 0;
          // The same running sum modulo 65536, written back low byte first.
          for (size_t i = 0; i + 1 < size; i += 2) {
            previous = uint16_t(previous + readU16(p + i));
            p[i] = uint8_t(previous);
            p[i + 1] = uint8_t(previous >> 8);
          }
        } else {
          why = "differenced float data";
          return false;
        }
      }
      // The file keeps each channel apart; texels are used whole.
      data = allocateBytes(size);
      const int dsize = DataSize(dataType_);
      // Two texels of three 8-bit channels arrive as r0 r1 g0 g1 b0 b1 and leave as r0 g0 b0 r1 g1
      // b1.
      for (int c = 0; c < numChannels_; ++c) {
        const uint8_t* src = planes.get() + size_t(c) * texels * size_t(dsize);
        uint8_t* dst = data + size_t(c) * size_t(dsize);
        for (size_t i = 0; i < texels; ++i) std::memcpy(dst + i * ps, src + i * size_t(dsize), size_t(dsize));
      }
      // Has to follow the interleaving, since it needs each pixel's alpha next to its colours.
      convertAlpha(data, texels, level);
      bytes = uint32_t(size);
      constant = false;
      return true;
    }
    // The texels averaged there have already been converted, so no alpha step follows.
    case enc_reduced: return decodeReduced(f, level, lv, data, bytes, constant, why);
    default: why = "invalid encoding " + std::to_string(t.encoding); return false;
  }
}

// Averages the coarsest stored level down to this one in floating point. The source is read
// through the ordinary tile path, and being a stored level it is never itself reduced, so the
// nesting ends after one step. The result is one block for the whole level.
bool PtexReader::decodeReduced(int f, int level, const PtexFaceLevel& lv, uint8_t*& data, uint32_t& bytes,
                               bool& constant, std::string& why) {
  const size_t ps = size_t(pixelSize_);
  const int source = int(storedLevels_[size_t(f)]) - 1;
  if ((lv.res.ulog2 == 0 && lv.res.vlog2 == 0) || source < 0) {
    // One texel: the face's average, as the file stores it.
    data = allocateBytes(ps);
    std::memcpy(data, constantPixel(f), ps);
    bytes = uint32_t(ps);
    constant = true;
    return true;
  }
  PtexLevelReader in;
  in.bind(this, f, source);
  const int su = in.res().u(), sv = in.res().v();
  const int nc = numChannels_;
  const float scale = 1.0f / OneValue(dataType_);
  std::vector<float> src(size_t(su) * size_t(sv) * size_t(nc));
  for (int j = 0; j < sv; ++j)
    for (int i = 0; i < su;) {
      // A run ends at the tile's right edge, so a row of the level is gathered tile by tile; `i`
      // advances inside the inner loop.
      int run, step;
      const uint8_t* p = in.texel(i, j, run, step);
      for (int k = 0; k < run; ++k, ++i, p += step)
        storedToFloat(dataType_, p, &src[(size_t(j) * size_t(su) + size_t(i)) * size_t(nc)], nc, scale);
    }
  // The texels are copied by now, so the source tiles are unpinned before the averaging starts.
  in.clear();

  const int du = lv.res.u(), dv = lv.res.v();
  std::vector<float> dst(size_t(du) * size_t(dv) * size_t(nc), 0.0f);
  // Averages pixels; with unmultiplied alpha, colours are weighted by alpha.
  const bool weighted = alphaChannel_ >= 0 && !premultiply_;
  auto average = [&](const float* const* pixels, int count, float* out) {
    float alphaSum = 0.0f;
    for (int c = 0; c < nc; ++c) out[c] = 0.0f;
    for (int k = 0; k < count; ++k) {
      float w = weighted ? pixels[k][alphaChannel_] : 1.0f;
      alphaSum += w;
      for (int c = 0; c < nc; ++c) out[c] += (weighted && c != alphaChannel_ ? w : 1.0f) * pixels[k][c];
    }
    for (int c = 0; c < nc; ++c) {
      // Red 1 with alpha 1 and red 0 with alpha 0 average to red 1, alpha 0.5; a plain mean would
      // darken red to 0.5. If every alpha is 0 the colour becomes 0.
      if (weighted && c != alphaChannel_) out[c] = alphaSum > 0.0f ? out[c] / alphaSum : 0.0f;
      else out[c] /= float(count);
    }
  };

  if (meshType_ == mt_quad) {
    // Sides are powers of two, so the divisions are exact: from 16 x 8 to 4 x 2 each texel
    // averages a 4 x 4 block in a single pass.
    const int ku = su / du, kv = sv / dv;
    std::vector<const float*> block(size_t(ku) * size_t(kv));
    for (int j = 0; j < dv; ++j)
      for (int i = 0; i < du; ++i) {
        size_t k = 0;
        for (int b = 0; b < kv; ++b)
          for (int a = 0; a < ku; ++a)
            block[k++] = &src[(size_t(j * kv + b) * size_t(su) + size_t(i * ku + a)) * size_t(nc)];
        average(block.data(), int(k), &dst[(size_t(j) * size_t(du) + size_t(i)) * size_t(nc)]);
      }
  } else {
    // Halve the triangle until it has the level's size: each texel of the
    // half-size triangle covers four texels of the larger one.
    std::vector<float> cur = std::move(src), next;
    for (int n = su; n > du; n /= 2) {
      const int m = n / 2;
      next.assign(size_t(m) * size_t(m) * size_t(nc), 0.0f);
      auto even = [&](int i, int j) { return &cur[(size_t(j) * size_t(n) + size_t(i)) * size_t(nc)]; };
      auto odd = [&](int i, int j) { return &cur[size_t(oddTexelIndex(i, j, n)) * size_t(nc)]; };
      for (int J = 0; J < m; ++J)
        for (int I = 0; I + J < m; ++I) {
          // An upward texel covers three upward texels and the downward one between them: going
          // from n = 4 to 2, texel (0, 0) takes upward (0, 0), (1, 0), (0, 1) and downward (0, 0).
          const float* quad[4] = {even(2 * I, 2 * J), even(2 * I + 1, 2 * J), even(2 * I, 2 * J + 1), odd(2 * I, 2 * J)};
          average(quad, 4, &next[(size_t(J) * size_t(m) + size_t(I)) * size_t(nc)]);
          // Cells on the long edge have no downward texel. Elsewhere it covers three downward
          // texels and one upward: for (0, 0), downward (1, 0), (0, 1), (1, 1) and upward (1, 1).
          if (I + J <= m - 2) {
            const float* inv[4] = {odd(2 * I + 1, 2 * J), odd(2 * I, 2 * J + 1), odd(2 * I + 1, 2 * J + 1),
                                   even(2 * I + 1, 2 * J + 1)};
            average(inv, 4, &next[size_t(oddTexelIndex(I, J, m)) * size_t(nc)]);
          }
        }
      cur.swap(next);
    }
    dst.swap(cur);
  }
  const size_t texels = size_t(du) * size_t(dv);
  data = allocateBytes(texels * ps);
  for (size_t t = 0; t < texels; ++t) floatToStored(dataType_, &dst[t * size_t(nc)], data + t * ps, nc);
  bytes = uint32_t(texels * ps);
  constant = false;
  (void)why;
  return true;
}

// `refs` is the tile's state as well as its count: zero or more means loaded with that many
// holders, kAbsent means not loaded, and other negative values mean a thread is changing it. The
// returned pointer holds until the matching releaseTile(), which each call needs.
const uint8_t* PtexReader::acquireTile(int f, int level, PtexFaceLevel& lv, int tile) {
  PtexBlock& b = lv.tiles[size_t(tile)].block;
  for (;;) {
    int r = b.refs.load(std::memory_order_acquire);
    if (r >= 0) {
      // An exchange rather than a plain increment, because an eviction may claim the tile after
      // the load above. A failed exchange just goes round again.
      if (b.refs.compare_exchange_weak(r, r + 1, std::memory_order_acq_rel)) {
        b.lastUse.store(cache_->epoch(), std::memory_order_relaxed);
        return b.data;
      }
      continue;
    }
    if (r != PtexBlock::kAbsent) {
      std::this_thread::yield();  // being evicted or installed by another thread
      continue;
    }
    uint8_t* data = nullptr;
    uint32_t bytes = 0;
    bool constant = false;
    std::string why;
    // The tile stays kAbsent while it is decoded, so others may decode it too, but nobody has to
    // wait for the inflating.
    if (!decodeTile(f, level, lv, tile, data, bytes, constant, why)) {
      noteError("face " + std::to_string(f) + " level " + std::to_string(level) + ": " + why);
      // The fallback is installed like any decoded tile, so the damaged block is not decoded again
      // while this one stays loaded.
      data = allocateBytes(size_t(pixelSize_));
      std::memcpy(data, constantPixel(f), size_t(pixelSize_));
      bytes = uint32_t(pixelSize_);
      constant = true;
    }
    int expected = PtexBlock::kAbsent;
    // Claims the block, so that no other thread reads or writes its fields while they are being
    // filled.
    if (!b.refs.compare_exchange_strong(expected, PtexBlock::kInstalling, std::memory_order_acq_rel)) {
      std::free(data);  // another thread was first
      continue;
    }
    b.data = data;
    b.bytes = bytes;
    b.constant = constant;
    b.lastUse.store(cache_->epoch(), std::memory_order_relaxed);
    // Publishes the fields written above and gives this caller the first reference. It has to come
    // after them, or another thread could take a null or stale pointer.
    b.refs.store(1, std::memory_order_release);
    cache_->blockLoaded(&b);
    return data;
  }
}

// The data stays loaded at zero references, but the caller's pointer may no longer be used.
void PtexReader::releaseTile(PtexFaceLevel& lv, int tile) {
  lv.tiles[size_t(tile)].block.refs.fetch_sub(1, std::memory_order_acq_rel);
}

void PtexReader::getPixel(int faceid, int u, int v, float* result, int firstchan, int nchannels) {
  getPixel(faceid, u, v, result, firstchan, nchannels, getFaceInfo(faceid).res);
}

void PtexReader::getPixel(int faceid, int u, int v, float* result, int firstchan, int nchannels, Res res) {
  // Cleared first, so early returns and channels outside the file leave zeros.
  for (int c = 0; c < nchannels; ++c) result[c] = 0.0f;
  if (faceid < 0 || faceid >= numFaces_) return;
  const Res& full = faces_[size_t(faceid)].res;
  int level = full.ulog2 - res.ulog2;
  // Both sides must be halved equally often. For a 2^5 x 2^3 face, 2^3 x 2^1 is level 2, while 2^3
  // x 2^3 asks for 2 and 0 halvings and yields zeros.
  if (level < 0 || level != full.vlog2 - res.vlog2 || level > maxLevel(faceid)) return;
  if (u < 0 || v < 0 || u >= res.u() || v >= res.v()) return;
  PtexLevelReader in;
  in.bind(this, faceid, level);
  int run, step;
  const uint8_t* p = in.texel(u, v, run, step);
  std::vector<float> px(static_cast<size_t>(numChannels_));
  storedToFloat(dataType_, p, px.data(), numChannels_, 1.0f / OneValue(dataType_));
  for (int c = 0; c < nchannels; ++c) {
    int ch = firstchan + c;
    if (ch >= 0 && ch < numChannels_) result[c] = px[size_t(ch)];
  }
}

void PtexReader::getConstantValue(int faceid, float* result, int firstchan, int nchannels) {
  for (int c = 0; c < nchannels; ++c) result[c] = 0.0f;
  if (faceid < 0 || faceid >= numFaces_) return;
  std::vector<float> px(static_cast<size_t>(numChannels_));
  storedToFloat(dataType_, constantPixel(faceid), px.data(), numChannels_, 1.0f / OneValue(dataType_));
  for (int c = 0; c < nchannels; ++c) {
    int ch = firstchan + c;
    if (ch >= 0 && ch < numChannels_) result[c] = px[size_t(ch)];
  }
}

// Copies level 0 in the file's data type, with no conversion to float. A stride of zero or less
// means tightly packed rows, and an unknown face leaves the buffer untouched. Triangle faces fill
// the whole n x n square.
void PtexReader::getData(int faceid, void* buffer, int stride) {
  if (faceid < 0 || faceid >= numFaces_) return;
  PtexLevelReader in;
  in.bind(this, faceid, 0);
  const int w = in.res().u(), h = in.res().v();
  const size_t ps = size_t(pixelSize_);
  const size_t rowBytes = stride > 0 ? size_t(stride) : size_t(w) * ps;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w;) {
      int run, step;
      const uint8_t* p = in.texel(i, j, run, step);
      // In a constant tile `step` is 0, so the one stored pixel is repeated along the run.
      for (int k = 0; k < run; ++k, ++i, p += step) std::memcpy(out + size_t(j) * rowBytes + size_t(i) * ps, p, ps);
    }
}

void PtexLevelReader::bind(PtexReader* reader, int face, int level) {
  // Must come before the members change, since clear() returns the held tiles through the old
  // reader and level.
  clear();
  reader_ = reader;
  face_ = face;
  levelIndex_ = level;
  level_ = &reader->faceLevel(face, level);
}

void PtexLevelReader::clear() {
  for (const Held& h : held_) reader_->releaseTile(*level_, h.tile);
  held_.clear();
}

// Returns the texel and how many more can be read from it: `run` texels up to the tile's right
// edge, `step` bytes apart. With 16 x 16 tiles, four across, (21, 3) lies in tile 1 at column 5,
// so the offset is 3 * 16 + 5 = 53 texels and the run is 11. Tiles stay pinned until clear() or
// bind(), so earlier pointers remain usable until then. The position is not checked.
const uint8_t* PtexLevelReader::texel(int i, int j, int& run, int& step) {
  const PtexFaceLevel& lv = *level_;
  const int tu = lv.tileRes.ulog2, tv = lv.tileRes.vlog2;
  const int tile = (j >> tv) * lv.tilesU + (i >> tu);
  const uint8_t* data = nullptr;
  for (const Held& h : held_)
    if (h.tile == tile) {
      data = h.data;
      break;
    }
  if (!data) {
    data = reader_->acquireTile(face_, levelIndex_, *level_, tile);
    held_.push_back({tile, data});
  }
  const int tileW = 1 << tu;
  const int li = i & (tileW - 1), lj = j & ((1 << tv) - 1);
  run = tileW - li;
  if (lv.tiles[size_t(tile)].block.constant) {
    // One pixel serves the whole tile, so a step of 0 lets callers loop as usual.
    step = 0;
    return data;
  }
  step = reader_->pixelSize();
  return data + (size_t(lj) * size_t(tileW) + size_t(li)) * size_t(step);
}

}  // namespace Ptex
