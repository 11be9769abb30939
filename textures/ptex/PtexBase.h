// The engine of the Ptex textures: one opened Ptex file (from the library's
// shared reader cache), one Ptex filter per render thread, the description
// of the untriangulated mesh its faces belong to, the channel and alpha
// choice and the colour-space conversion. eval maps a hit to a Ptex face
// (PtexFaceMapping.h), filters the chosen channels and makes them a colour.
//
// An owner (a texture plug-in) derives from it, sets the fields below from
// its parameters and supplies the mesh description, the path resolution and
// a last say on the colour settings.
//
// Ownership: owns the texture, the filters and origMesh while open; holds one
// reference on SharedPtexCache::library() from open to close.
// Threads: open and close on one thread (the core's frame begin and end);
// eval on all render threads at once, each using only the filter of its
// thread index, without locks or allocation.
#pragma once
#include "framework/base/CharString.h"
#include "framework/base/Vector.h"
#include "textures/ptex/ImageFileList.h"

class PtexCache;
class PtexFilter;
class PtexTexture;

namespace TUtils {

class OrigMeshInterface;
class ProgressCallback;
class TeskContext;
class TeskRenderer;
class TextureInterface;

class PtexBase {
public:
  // The most channels one evaluation filters.
  static constexpr int maxChannels = 1024;
  static constexpr int pathCapacity = 1024;

  typedef float (*AlphaFunction)(const PtexBase& base, const float* values);
  static float alphaSolid(const PtexBase& base, const float* values);
  static float alphaFromChannel(const PtexBase& base, const float* values);
  static float alphaFromLuminance(const PtexBase& base, const float* values);

  PtexBase() = default;
  PtexBase(const PtexBase&) = delete;
  PtexBase& operator=(const PtexBase&) = delete;
  virtual ~PtexBase();

  // Opens the file for the renderer's current frame: its log object,
  // render threads, frame number and frame time.
  void open(TeskRenderer* renderer);
  // The same with the renderer's values given.
  void open(ProgressCallback* log, int threads, int frameNumber, double frameTime);
  // Releases what open made (nothing when nothing is open).
  void close();
  // The colour at the context's hit; white (1, 1, 1, 1) without a usable
  // texture, mesh or filter, or where the hit maps to no face.
  AColor eval(TeskContext& rc);
  // The automatic channel choice for a file of `channels` channels with
  // alpha channel `fileAlpha` (-1: none).
  void chooseChannels(int channels, int fileAlpha);

  // The opened file, or null.
  PtexTexture* getTexture() const { return texture; }

  // --- Set by the owner before open. ---
  CharString fileName;       // ptex_file
  int filterType = 0;        // 0 point, 1 bilinear, 2 box, 3 Gaussian, 4 bicubic, 5 B-spline, 6 Catmull-Rom, 7 Mitchell
  float sharpness = 0;       // of the general bicubic filter
  float width = 1;           // filter width multiplier
  float blur = 0;
  int lerp = 0;              // blend between mip-map levels
  int reverseVertices = 0;   // run the faces' corners backwards
  int cacheSizeMB = 50;
  int useImageSequence = 0;  // take fileName as a sequence pattern
  int imageNumber = 0;
  int imageOffset = 0;
  ImageFileList imageFileList;
  int redChannel = 0, greenChannel = 1, blueChannel = 2;
  int alphaChannel = -1;     // -1: none
  int autoColor = 1;         // choose the colour channels from the file
  int autoAlpha = 1;         // take the file's alpha channel
  int alphaType = -1;        // 0 solid, 1 from alphaChannel, other: from luminance
  int colorSpace = 1;        // 0 linear, 1 gamma corrected, 2 sRGB
  float gamma = 1;
  TextureInterface* colorGain = nullptr;    // multiplies the colour, or null
  TextureInterface* colorOffset = nullptr;  // added to the colour, or null
  // Names the owner in warnings (may be null).
  const char* ownerName = nullptr;

  // --- Made by open. ---
  PtexCache* cache = nullptr;
  PtexTexture* texture = nullptr;
  int filterCount = 0;
  PtexFilter** filters = nullptr;  // one per render thread; null when the filters could not be made
  OrigMeshInterface* origMesh = nullptr;
  bool meshReady = false;
  bool channelsReady = false;  // the channels chosen lie within the file
  int firstChannel = 0, lastChannel = 0;
  AlphaFunction alphaFunction = alphaFromLuminance;
  float gammaPower = 1;
  bool gammaActive = false;

protected:
  // Makes origMesh for the opened texture and sets meshReady.
  virtual void buildMeshDescription(double frameTime) = 0;
  // Turns the name in `buffer` into the path to open, in place.
  virtual void resolvePath(char* buffer, int capacity, ProgressCallback* log) = 0;
  // A last change of gamma and colorSpace before they are used.
  virtual void adjustColorSettings() = 0;

  // The owner's name for messages.
  const char* describeOwner() const { return ownerName ? ownerName : ""; }
  // The log of the current open (null: none).
  ProgressCallback* openLog = nullptr;

private:
  void checkChannels(int channels, const char* path);
};

}  // namespace TUtils
