// FurParams: the fur parameters of one fur object read at one time, the
// record every fur primitive and preview generator copies, so that what
// grows the hairs never reads the blocks again (TeskFur::readFurParams
// fills it). The reference areas are
// the object's (not owned, valid while its render lasts); the maps are the
// blocks' (not owned), each null unless its switch is on at that time.
// Filled on the host's thread (readFurParams); read-only afterwards, so
// render threads share copies freely.
#pragma once
class Texmap;

struct FurParams {
  int numKnots = 0;
  int lodOn = 0;
  float thickness = 0;
  float gravity[3] = {0, 0, 0};  // (0, 0, `gravity`)
  float length = 0;
  float bend = 0;
  float taper = 0;
  float lodStartDistance = 0;
  float lodRate = 0;
  int distribution = 0;
  int perFace = 0;
  float perArea = 0;
  float lengthVar = 0;
  float thicknessVar = 0;
  float gravityVar = 0;
  float directionVar = 0;
  int flatNormals = 0;
  int placement = 0;
  int materialIndex = 0;  // `materialID` − 1: the host's zero-based material index
  int referenceFaceCount = 0;
  const float* referenceAreas = nullptr;
  Texmap* lengthMap = nullptr;
  int baseMapChannel = 0;
  Texmap* directionMap = nullptr;
  Texmap* initialDirectionMap = nullptr;
  Texmap* bendMap = nullptr;
  Texmap* gravityMap = nullptr;
  Texmap* densityMap = nullptr;
  Texmap* thicknessMap = nullptr;
};
