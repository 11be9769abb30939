#include "platform/host/sdk/Mesh.h"

void Mesh::setNumFaces(int n) {
  faces.resize(size_t(n < 0 ? 0 : n));
  faceSel.SetSize(int(faces.size()), 1);
  for (size_t ch = 0; ch < maps.size(); ch++)
    if (on[ch]) maps[ch].tf.resize(faces.size());
}

void Mesh::setMapSupport(int ch, BOOL enable) {
  if (ch < 0) return;
  if (ch >= getNumMaps()) setNumMaps(ch + 1);
  on.resize(maps.size(), false);
  on[size_t(ch)] = enable != FALSE;
  if (enable) maps[size_t(ch)].tf.resize(faces.size());
  else maps[size_t(ch)] = MeshMap();
}
