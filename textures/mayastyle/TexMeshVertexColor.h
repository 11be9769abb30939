// The vertex-colour textures of Maya's colour sets:
// - TexMeshVertexColor: its own colour, alpha and per-face-corner index
//   lists (exported from the mesh, read at every frameBegin at the frame's
//   time), interpolated over the hit triangle with the hit's barycentric
//   weights; its float part tells how much of the hit has no colour.
// - TexMeshVertexColorWithDefault: a TexMeshVertexColor's colourless part
//   filled with a default colour.
// - TexMeshVertexColorChannel: a map channel of the hit surface itself
//   (MappedSurface) read as a colour.
// A corner without a valid index (outside the corner list, negative, past
// the colour list) is black; its alpha is 1 unless the alpha list holds its
// index. Every index is compared with its list's size at every lookup.
//
// Threads: the tables are set at frameBegin and freed at frameEnd, while no
// shading runs; shading only reads them, on any number of threads.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/SharedArray.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexMeshVertexColor : public TeskTexture, public TextureFloatInterface {
public:
  explicit TexMeshVertexColor(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexMeshVertexColor> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext& rc) override { return Vector(0, 0, 0); }

  SharedArray<Color> colors;
  SharedArray<float> alphas;
  SharedArray<int> faces;  // three corner indices per triangle

private:
  // The colour index of corner k of the hit's face, or -1 for none.
  int cornerIndex(int face, int k) const;
};

class TexMeshVertexColorWithDefault : public TeskTexture {
public:
  explicit TexMeshVertexColorWithDefault(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexMeshVertexColorWithDefault> p);

  // The mask is the float part of the plug-in behind vertex_color, looked
  // up afresh at every frame (null without one).
  void frameBegin(TeskRenderer* renderer) override;
  // An unconnected vertex_color reads (0, 0, 0, 1) and an unconnected
  // default_color (0, 0, 0, 0); no mask reads 0.
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  TextureInterface* vertexColor = nullptr;
  TextureInterface* defaultColor = nullptr;
  TextureFloatInterface* mask = nullptr;
};

class TexMeshVertexColorChannel : public TeskTexture {
public:
  explicit TexMeshVertexColorChannel(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexMeshVertexColorChannel> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  int channelIndex = 0;
  TextureInterface* defaultColor = nullptr;
};

}  // namespace TUtils
