// Test support for the Ptex reader: the sample files, a plain decoder that
// reads a whole file straight from the format's tables (no cache, no tiles
// kept, no reductions made), and a writer of small files with chosen
// contents, for faults and cases the samples do not have.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PtexTest {

std::string samplePath(const std::string& name);
std::vector<uint8_t> readFile(const std::string& path);

// A face as the plain decoder or the writer sees it.
struct Face {
  int ulog = 0, vlog = 0;
  int adjfaces[4] = {-1, -1, -1, -1};
  int adjedges[4] = {0, 0, 0, 0};
  bool constant = false;
};

// The file decoded level by level: texels[level][face] holds the face's
// texels at that level (v-major, channels interleaved, normalised), empty
// where the level does not store the face.
struct Decoded {
  int meshType = 0, dataType = 0, alpha = -1, channels = 0, levels = 0, faces = 0;
  int uBorder = 0, vBorder = 0;
  std::vector<Face> faceInfo;
  std::vector<float> constants;  // faces x channels
  std::vector<std::vector<std::vector<float>>> texels;
};
// Throws std::runtime_error when the file is not what the format describes.
Decoded decode(const std::vector<uint8_t>& file);

// What the writer writes: faces with their data at every level given (so
// that tests can store levels that disagree), or made by halving.
struct FileSpec {
  int meshType = 1, dataType = 0, channels = 1, alpha = -1;
  int uBorder = 0, vBorder = 0;
  std::vector<Face> faces;
  // levelData[level][face]: normalised texels, or empty for a face the level
  // leaves out. Constant faces take constants[] alone.
  std::vector<std::vector<std::vector<float>>> levelData;
  std::vector<float> constants;  // faces x channels
  bool difference = false;  // store 8- and 16-bit data differenced
  int tileLog = -1;         // tile faces larger than this (2^tileLog texels a side)
};
std::vector<uint8_t> write(const FileSpec& spec);

// The quad halving of the format: each texel of the next level averages four.
std::vector<float> halveQuad(const std::vector<float>& texels, int ulog, int vlog, int channels);

}  // namespace PtexTest
