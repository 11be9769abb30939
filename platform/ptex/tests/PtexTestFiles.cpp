/*
 * Reads and writes whole Ptex files for the tests with nothing but zlib, so the library can be
 * checked against a second, simpler implementation. decode walks the file front to back, from the
 * 64-byte header through the face, constant and level tables to the texel blocks, and returns
 * normalised floats. write goes the other way, but builds the blocks first because the header
 * holds their sizes. Both must agree on the size word of a block and on the order in which reduced
 * levels list their faces. decode throws on a block that does not inflate to its expected size,
 * while write does not validate its spec, so tests can write impossible tables.
 */
#include "platform/ptex/tests/PtexTestFiles.h"
#include "platform/testing/FileBytes.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>

namespace PtexTest {

std::string samplePath(const std::string& name) { return std::string(TESK_DATA_DIR) + "/ptex/" + name; }

std::vector<uint8_t> readFile(const std::string& path) {
  // The file is opened once just to find out whether it can be, so that a missing sample gives an
  // error with its path.
  if (!std::ifstream(path, std::ios::binary)) throw std::runtime_error("cannot read " + path);
  const std::string bytes = TUtils::readFileBytes(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

namespace {

// Bytes per stored value, indexed by data type: 8-bit, 16-bit, half, float.
const int kSizes[] = {1, 2, 2, 4};
const float kOnes[] = {255.0f, 65535.0f, 1.0f, 1.0f};

// Builds the value from single bytes, low byte first, so it depends on neither the host's byte
// order nor the alignment of p.
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t u64(const uint8_t* p) { return uint64_t(u32(p)) | uint64_t(u32(p + 4)) << 32; }

float fromHalf(uint16_t h) {
  int e = (h >> 10) & 31, m = h & 1023;
  // Exponent 0 holds zero and subnormals, which have no implicit leading bit; other values get it
  // back as the 1024. For 0x3C00, e = 15 and m = 0 give 1024 * 2^-10 = 1.
  float v = e == 0 ? std::ldexp(float(m), -24) : std::ldexp(float(m + 1024), e - 25);
  return (h & 0x8000) ? -v : v;
}

uint16_t toHalf(float f) {
  // Normal values and zero only: all the writer needs.
  if (f == 0.0f) return 0;
  int e;
  float m = std::frexp(std::fabs(f), &e);  // f = m * 2^e, m in [0.5, 1)
  // Scaled by 2048, m lies in 1024..2048, and taking away 1024 drops the implicit leading bit. For
  // 0.75, e is 0 and mant is 512, which gives 0x3A00.
  int mant = int(std::lround(m * 2048.0f)) - 1024;
  // A fraction just under 1 can round up to 1024, which needs an eleventh bit and would run into
  // the exponent, so it carries into e instead.
  if (mant == 1024) mant = 0, ++e;
  return uint16_t((f < 0 ? 0x8000 : 0) | ((e + 14) << 10) | mant);
}

// The caller must know the exact inflated size. Longer data does not fit the buffer and makes
// uncompress fail; shorter data is caught by comparing n, which then holds the bytes really
// written.
std::vector<uint8_t> inflateAll(const uint8_t* p, size_t size, size_t expected) {
  std::vector<uint8_t> out(expected);
  uLongf n = uLongf(expected);
  if (uncompress(out.data(), &n, p, uLong(size)) != Z_OK || n != expected) throw std::runtime_error("bad zlib block");
  return out;
}

std::vector<uint8_t> deflateAll(const std::vector<uint8_t>& in) {
  // compressBound gives the worst case, so compress cannot run out of room; it then sets n to the
  // real size, to which the buffer is cut.
  uLongf n = compressBound(uLong(in.size()));
  std::vector<uint8_t> out(n);
  compress(out.data(), &n, in.data(), uLong(in.size()));
  out.resize(n);
  return out;
}

// The stored values of `count` pixels (planes of channels) as normalised
// floats, pixels interleaved.
std::vector<float> unpack(const std::vector<uint8_t>& planes, int dt, int channels, size_t pixels, bool differenced) {
  std::vector<uint8_t> raw = planes;
  // Undoes differencing with a running sum that wraps, so 250 followed by a difference of 10 gives
  // 4 in 8 bits. The sum carries on from one channel's plane into the next, as pack's differences
  // do.
  if (differenced) {
    if (dt == 0) {
      for (size_t i = 1; i < raw.size(); ++i) raw[i] = uint8_t(raw[i] + raw[i - 1]);
    } else {
      uint16_t prev = 0;
      for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        prev = uint16_t(prev + (raw[i] | raw[i + 1] << 8));
        raw[i] = uint8_t(prev), raw[i + 1] = uint8_t(prev >> 8);
      }
    }
  }
  std::vector<float> out(pixels * size_t(channels));
  for (int c = 0; c < channels; ++c)
    for (size_t i = 0; i < pixels; ++i) {
      // Value i of channel c is at c * pixels + i in the planes. With 3 channels and 4 pixels,
      // channel 1 of pixel 2 is stored value 6 and goes to out[7].
      const uint8_t* p = raw.data() + (size_t(c) * pixels + i) * size_t(kSizes[dt]);
      float v;
      switch (dt) {
        case 0: v = p[0] / 255.0f; break;
        case 1: v = float(p[0] | p[1] << 8) / 65535.0f; break;
        case 2: v = fromHalf(uint16_t(p[0] | p[1] << 8)); break;
        default: std::memcpy(&v, p, 4); break;
      }
      out[i * size_t(channels) + size_t(c)] = v;
    }
  return out;
}

// Decodes a face or tile of 2^ulog x 2^vlog texels. The low 30 bits of word are the block's size
// in bytes and the top two its encoding: 0 for one constant pixel, 1 for zlib, 2 for zlib over
// differences, 3 for tiles.
std::vector<float> decodeBlock(const uint8_t* p, uint32_t word, int dt, int channels, int ulog, int vlog) {
  uint32_t size = word & 0x3fffffff, enc = word >> 30;
  size_t pixels = size_t(1) << (ulog + vlog);
  size_t ps = size_t(channels) * size_t(kSizes[dt]);
  // A constant block is a single uncompressed pixel, repeated here so that callers get a full
  // grid.
  if (enc == 0) {
    std::vector<uint8_t> one(p, p + ps);
    std::vector<float> px = unpack(one, dt, channels, 1, false), out;
    for (size_t i = 0; i < pixels; ++i) out.insert(out.end(), px.begin(), px.end());
    return out;
  }
  // A tiled block starts with 6 bytes: the logs of the tile's sides and the size of the zipped
  // tile table. An 8 x 8 face with 2 x 2 tiles has 4 x 4 tiles, so its table inflates to 64 bytes.
  if (enc == 3) {
    int tu = int8_t(p[0]), tv = int8_t(p[1]);
    uint32_t headerSize = u32(p + 2);
    int ntu = 1 << (ulog - tu), ntv = 1 << (vlog - tv);
    std::vector<uint8_t> table = inflateAll(p + 6, headerSize, size_t(ntu * ntv) * 4);
    std::vector<float> out(pixels * size_t(channels));
    const uint8_t* q = p + 6 + headerSize;
    for (int t = 0; t < ntu * ntv; ++t) {
      uint32_t w = u32(table.data() + 4 * t);
      // A tile has the same kind of size word as a face, so the function calls itself with the
      // tile's resolution.
      std::vector<float> tile = decodeBlock(q, w, dt, channels, tu, tv);
      // Tiles are stored row by row. In a grid 4 tiles wide, tile 6 has ti = 2 and tj = 1; with 2
      // x 2 tiles its texel (1, 0) lands at column 5, row 2.
      int ti = t % ntu, tj = t / ntu;
      for (int j = 0; j < (1 << tv); ++j)
        for (int i = 0; i < (1 << tu); ++i)
          for (int c = 0; c < channels; ++c)
            out[((size_t(tj << tv) + j) * (size_t(1) << ulog) + (size_t(ti << tu) + i)) * channels + c] =
                tile[(size_t(j) * (1 << tu) + i) * channels + c];
      // Tiles follow each other without gaps, so only the sizes in the table tell where the next
      // one begins.
      q += w & 0x3fffffff;
    }
    return out;
  }
  return unpack(inflateAll(p, size, pixels * ps), dt, channels, pixels, enc == 2);
}

}  // namespace

Decoded decode(const std::vector<uint8_t>& file) {
  if (file.size() < 64 || std::memcmp(file.data(), "Ptex", 4) != 0) throw std::runtime_error("not a Ptex file");
  const uint8_t* h = file.data();
  Decoded d;
  d.meshType = int(u32(h + 8));
  d.dataType = int(u32(h + 12));
  d.alpha = int(int32_t(u32(h + 16)));
  d.channels = h[20] | h[21] << 8;
  d.levels = h[22] | h[23] << 8;
  d.faces = int(u32(h + 24));
  uint32_t ext = u32(h + 28), fis = u32(h + 32), cds = u32(h + 36), lis = u32(h + 40);
  // The border modes are in the extended header, and are read only if it is long enough to hold
  // both.
  if (ext >= 8) {
    d.uBorder = int(u32(h + 64) & 0xffff);
    d.vBorder = int(u32(h + 68) & 0xffff);
  }
  size_t pos = 64 + ext;
  std::vector<uint8_t> fi = inflateAll(h + pos, fis, size_t(d.faces) * 20);
  pos += fis;
  for (int f = 0; f < d.faces; ++f) {
    // A face record is 20 bytes: two resolution logs, packed edges, flags, then four neighbour
    // indices. The edges take two bits each from the lowest up, so 0x1B reads as 3, 2, 1, 0.
    const uint8_t* p = fi.data() + 20 * f;
    Face face;
    face.ulog = int8_t(p[0]);
    face.vlog = int8_t(p[1]);
    face.constant = p[3] & 1;
    for (int e = 0; e < 4; ++e) {
      face.adjedges[e] = (p[2] >> (2 * e)) & 3;
      face.adjfaces[e] = int(int32_t(u32(p + 4 + 4 * e)));
    }
    d.faceInfo.push_back(face);
  }
  std::vector<uint8_t> cd = inflateAll(h + pos, cds, size_t(d.faces) * size_t(d.channels * kSizes[d.dataType]));
  pos += cds;
  // Constants are already stored face by face with their channels together, unlike texel planes.
  // Unpacking them as one channel of faces * channels values keeps that order.
  d.constants = unpack(cd, d.dataType, 1, size_t(d.faces) * size_t(d.channels), false);
  const uint8_t* li = h + pos;
  pos += lis;
  std::vector<int> order;
  for (int f = 0; f < d.faces; ++f)
    if (!d.faceInfo[size_t(f)].constant) order.push_back(f);
  // Reduced levels store no face numbers: entry k belongs to the k-th non-constant face, sorted by
  // smaller side, largest first. Smaller logs of 3, 2 and 4 give the order 2, 0, 1. The sort must
  // be stable so that equal faces stay in index order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return std::min(d.faceInfo[size_t(a)].ulog, d.faceInfo[size_t(a)].vlog) >
           std::min(d.faceInfo[size_t(b)].ulog, d.faceInfo[size_t(b)].vlog);
  });
  d.texels.resize(size_t(d.levels), std::vector<std::vector<float>>(size_t(d.faces)));
  for (int level = 0; level < d.levels; ++level) {
    uint64_t levelSize = u64(li + 16 * level);
    uint32_t tableZip = u32(li + 16 * level + 8), count = u32(li + 16 * level + 12);
    std::vector<uint8_t> table = inflateAll(h + pos, tableZip, size_t(count) * 4);
    size_t q = pos + tableZip;
    for (uint32_t k = 0; k < count; ++k) {
      // Level 0 lists every face by index, constant ones included; the sorted order applies only
      // from level 1 on.
      int f = level == 0 ? int(k) : order[k];
      uint32_t word = u32(table.data() + 4 * k);
      const Face& face = d.faceInfo[size_t(f)];
      if (!face.constant)
        d.texels[size_t(level)][size_t(f)] =
            decodeBlock(h + q, word, d.dataType, d.channels, face.ulog - level, face.vlog - level);
      // Moves on for constant faces too, since their word may still count bytes stored in the
      // level.
      q += word & 0x3fffffff;
    }
    // The next level starts where the level table says, whatever the face sizes added up to.
    pos += size_t(levelSize);
  }
  return d;
}

// Averages each 2 x 2 group of texels, channel by channel. A side of one texel has no half, so the
// result is then empty, which write takes on reduced levels to mean that the face is not stored
// there.
std::vector<float> halveQuad(const std::vector<float>& texels, int ulog, int vlog, int channels) {
  int w = 1 << ulog, hgt = 1 << vlog, nw = w / 2, nh = hgt / 2;
  std::vector<float> out(size_t(nw) * size_t(nh) * size_t(channels));
  for (int j = 0; j < nh; ++j)
    for (int i = 0; i < nw; ++i)
      for (int c = 0; c < channels; ++c) {
        auto at = [&](int x, int y) { return texels[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(c)]; };
        out[(size_t(j) * size_t(nw) + size_t(i)) * size_t(channels) + size_t(c)] =
            (at(2 * i, 2 * j) + at(2 * i + 1, 2 * j) + at(2 * i, 2 * j + 1) + at(2 * i + 1, 2 * j + 1)) / 4.0f;
      }
  return out;
}

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
  put32(out, uint32_t(v));
  put32(out, uint32_t(v >> 32));
}

// Normalised pixels (interleaved) as stored planes.
std::vector<uint8_t> pack(const std::vector<float>& texels, int dt, int channels, bool difference) {
  size_t pixels = texels.size() / size_t(channels);
  std::vector<uint8_t> out;
  for (int c = 0; c < channels; ++c)
    for (size_t i = 0; i < pixels; ++i) {
      float v = texels[i * size_t(channels) + size_t(c)];
      switch (dt) {
        // Clamping before rounding keeps the value within the byte, so 1.5 becomes 255 instead of
        // wrapping; 0.5 becomes 128. Halves and floats are stored without clamping.
        case 0: out.push_back(uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f))); break;
        case 1: {
          uint16_t x = uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
          out.push_back(uint8_t(x)), out.push_back(uint8_t(x >> 8));
          break;
        }
        case 2: {
          uint16_t x = toHalf(v);
          out.push_back(uint8_t(x)), out.push_back(uint8_t(x >> 8));
          break;
        }
        default: {
          uint8_t b[4];
          std::memcpy(b, &v, 4);
          out.insert(out.end(), b, b + 4);
        }
      }
    }
  // Works from the end backwards, because each difference needs the original value before it: 10,
  // 12, 15 becomes 10, 2, 3. The first value stays as it is.
  if (difference && dt == 0) {
    for (size_t i = out.size(); i-- > 1;) out[i] = uint8_t(out[i] - out[i - 1]);
  } else if (difference && dt <= 2) {
    // Steps by whole 16-bit values, starting at the last one, so there must be at least one value
    // to store.
    for (size_t i = out.size() - 2; i >= 2; i -= 2) {
      uint16_t cur = uint16_t(out[i] | out[i + 1] << 8), prev = uint16_t(out[i - 2] | out[i - 1] << 8);
      uint16_t d = uint16_t(cur - prev);
      out[i] = uint8_t(d), out[i + 1] = uint8_t(d >> 8);
    }
  }
  return out;
}

// One face's block: its size word and its bytes.
std::vector<uint8_t> encodeFace(const FileSpec& s, const std::vector<float>& texels, int ulog, int vlog, uint32_t& word) {
  // Floats are never differenced, even when the spec asks for it.
  const bool diff = s.difference && s.dataType <= 2;
  const uint32_t enc = diff ? 2 : 1;
  if (s.tileLog >= 0 && (ulog > s.tileLog || vlog > s.tileLog)) {
    // A negative tileLog turns tiling off, and one side longer than the tile is enough to turn it
    // on. The smaller log is used, so a tile never reaches past the face: with tileLog 1, an 8 x 1
    // face gets four 2 x 1 tiles.
    int tu = std::min(ulog, s.tileLog), tv = std::min(vlog, s.tileLog);
    int ntu = 1 << (ulog - tu), ntv = 1 << (vlog - tv);
    std::vector<uint8_t> table, tiles;
    for (int tj = 0; tj < ntv; ++tj)
      for (int ti = 0; ti < ntu; ++ti) {
        std::vector<float> tile;
        for (int j = 0; j < (1 << tv); ++j)
          for (int i = 0; i < (1 << tu); ++i)
            for (int c = 0; c < s.channels; ++c)
              tile.push_back(texels[((size_t(tj << tv) + j) * (size_t(1) << ulog) + (size_t(ti << tu) + i)) * s.channels + c]);
        std::vector<uint8_t> z = deflateAll(pack(tile, s.dataType, s.channels, diff));
        put32(table, uint32_t(z.size()) | enc << 30);
        tiles.insert(tiles.end(), z.begin(), z.end());
      }
    std::vector<uint8_t> zt = deflateAll(table), out;
    // The tile resolution must be the block's first bytes: decodeBlock reads it there, and the
    // malformed-table test overwrites the first one.
    out.push_back(uint8_t(tu));
    out.push_back(uint8_t(tv));
    put32(out, uint32_t(zt.size()));
    out.insert(out.end(), zt.begin(), zt.end());
    out.insert(out.end(), tiles.begin(), tiles.end());
    // The size counts the 6 header bytes, the zipped table and all tiles, so a reader can skip the
    // whole block.
    word = uint32_t(out.size()) | 3u << 30;
    return out;
  }
  // The logs are not used on this path, so a face whose resolution does not match its texels can
  // still be written. The tiled path indexes by the logs and needs them to match.
  std::vector<uint8_t> z = deflateAll(pack(texels, s.dataType, s.channels, diff));
  word = uint32_t(z.size()) | enc << 30;
  return z;
}

}  // namespace

std::vector<uint8_t> write(const FileSpec& s) {
  const int nf = int(s.faces.size()), levels = int(s.levelData.size());
  std::vector<uint8_t> faceInfo;
  for (const Face& f : s.faces) {
    faceInfo.push_back(uint8_t(f.ulog));
    faceInfo.push_back(uint8_t(f.vlog));
    uint8_t edges = 0;
    for (int e = 0; e < 4; ++e) edges = uint8_t(edges | (f.adjedges[e] & 3) << (2 * e));
    faceInfo.push_back(edges);
    faceInfo.push_back(f.constant ? 1 : 0);
    for (int e = 0; e < 4; ++e) put32(faceInfo, uint32_t(f.adjfaces[e]));
  }
  std::vector<uint8_t> constants = pack(s.constants, s.dataType, 1, false);
  std::vector<int> order;
  for (int f = 0; f < nf; ++f)
    if (!s.faces[size_t(f)].constant) order.push_back(f);
  // Must stay the same sort as in decode, or the blocks of reduced levels would be read back as
  // other faces.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return std::min(s.faces[size_t(a)].ulog, s.faces[size_t(a)].vlog) > std::min(s.faces[size_t(b)].ulog, s.faces[size_t(b)].vlog);
  });
  std::vector<uint8_t> levelInfo, levelData;
  for (int level = 0; level < levels; ++level) {
    std::vector<uint8_t> table, blocks;
    uint32_t count = 0;
    std::vector<int> faces;
    if (level == 0) {
      for (int f = 0; f < nf; ++f) faces.push_back(f);
    } else {
      // Faces without texels are left out, and nothing in the file says which. The ones kept must
      // therefore be the first of order, or a reader would assign the blocks to the wrong faces.
      for (int f : order)
        if (!s.levelData[size_t(level)][size_t(f)].empty()) faces.push_back(f);
    }
    for (int f : faces) {
      const Face& face = s.faces[size_t(f)];
      // A constant face keeps the word 0, with no bytes in the level; its value is in the
      // constants table.
      uint32_t word = 0;
      if (!face.constant) {
        std::vector<uint8_t> b = encodeFace(s, s.levelData[size_t(level)][size_t(f)], face.ulog - level, face.vlog - level, word);
        blocks.insert(blocks.end(), b.begin(), b.end());
      }
      put32(table, word);
      ++count;
    }
    std::vector<uint8_t> zt = deflateAll(table);
    // The level's size includes its face table, as decode relies on when it steps to the next
    // level.
    put64(levelInfo, zt.size() + blocks.size());
    put32(levelInfo, uint32_t(zt.size()));
    put32(levelInfo, count);
    levelData.insert(levelData.end(), zt.begin(), zt.end());
    levelData.insert(levelData.end(), blocks.begin(), blocks.end());
  }
  std::vector<uint8_t> zFaces = deflateAll(faceInfo), zConst = deflateAll(constants), ext;
  // The extended header is 40 bytes, of which only the two border modes are set.
  put32(ext, uint32_t(s.uBorder));
  put32(ext, uint32_t(s.vBorder));
  put32(ext, 0);
  put32(ext, 0);
  put64(ext, 0);
  put64(ext, 0);
  put64(ext, 0);
  // The fields up to the last put32 add up to exactly 64 bytes, the fixed offset at which decode
  // looks for the extended header.
  std::vector<uint8_t> out = {'P', 't', 'e', 'x'};
  put32(out, 1);
  put32(out, uint32_t(s.meshType));
  put32(out, uint32_t(s.dataType));
  put32(out, uint32_t(s.alpha));
  out.push_back(uint8_t(s.channels)), out.push_back(uint8_t(s.channels >> 8));
  out.push_back(uint8_t(levels)), out.push_back(uint8_t(levels >> 8));
  put32(out, uint32_t(nf));
  put32(out, uint32_t(ext.size()));
  put32(out, uint32_t(zFaces.size()));
  put32(out, uint32_t(zConst.size()));
  put32(out, uint32_t(levelInfo.size()));
  put32(out, 3);
  put64(out, levelData.size());
  put32(out, 0);
  put32(out, 0);
  // No offsets are stored, so this order is part of the format: a reader finds each part by adding
  // up the sizes of those before it.
  for (const auto* part : {&ext, &zFaces, &zConst, &levelInfo, &levelData}) out.insert(out.end(), part->begin(), part->end());
  return out;
}

}  // namespace PtexTest
