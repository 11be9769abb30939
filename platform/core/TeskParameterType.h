// Parameter type codes. The values are part of the parameter-description
// layout that tools read directly; never renumber them.
#pragma once
#include <type_traits>

class PluginInterface;

namespace TUtils {

class TextureInterface;
class TextureFloatInterface;
class TextureIntInterface;
class TextureVectorInterface;
class TextureMatrixInterface;
class TextureTransformInterface;

enum TeskParameterType : int {
  PARAM_INT = 0,
  PARAM_FLOAT = 1,
  PARAM_DOUBLE = 2,
  PARAM_BOOL = 3,
  PARAM_VECTOR = 4,
  PARAM_COLOR = 5,
  PARAM_ACOLOR = 6,
  PARAM_MATRIX = 7,
  PARAM_TRANSFORM = 8,
  PARAM_STRING = 9,
  PARAM_PLUGIN = 10,
  PARAM_TEXTURE = 11,  // acolor texture
  PARAM_LIST = 12,
  PARAM_TEXTURE_FLOAT = 13,
  PARAM_TEXTURE_INT = 14,
  PARAM_TEXTURE_VECTOR = 15,
  PARAM_TEXTURE_MATRIX = 16,
  PARAM_TEXTURE_TRANSFORM = 17,
  PARAM_OUTPUT_TEXTURE = 1000,
  PARAM_OUTPUT_TEXTURE_FLOAT = 1001,
  PARAM_OUTPUT_TEXTURE_INT = 1002,
  PARAM_OUTPUT_TEXTURE_VECTOR = 1003,
  PARAM_OUTPUT_TEXTURE_MATRIX = 1004,
  PARAM_OUTPUT_TEXTURE_TRANSFORM = 1005,
};

inline bool isOutputParameterType(int type) { return type >= PARAM_OUTPUT_TEXTURE && type <= PARAM_OUTPUT_TEXTURE_TRANSFORM; }
inline bool isTextureParameterType(int type) {
  return type == PARAM_TEXTURE || (type >= PARAM_TEXTURE_FLOAT && type <= PARAM_TEXTURE_TRANSFORM);
}

// Which texture parameters a member of type I* may hold the core's guard
// for (TeskInputGuard.h): the parameter type whose texture part I is, any
// texture parameter for the common base, or none (noGuardedType) for a
// member of another class, which receives the referenced part itself.
inline constexpr int anyGuardedType = -2;
inline constexpr int noGuardedType = -1;
template <class I>
constexpr int guardedParameterType() {
  using J = std::remove_cv_t<I>;
  if constexpr (std::is_same_v<J, PluginInterface>) return anyGuardedType;
  else if constexpr (std::is_same_v<J, TextureInterface>) return PARAM_TEXTURE;
  else if constexpr (std::is_same_v<J, TextureFloatInterface>) return PARAM_TEXTURE_FLOAT;
  else if constexpr (std::is_same_v<J, TextureIntInterface>) return PARAM_TEXTURE_INT;
  else if constexpr (std::is_same_v<J, TextureVectorInterface>) return PARAM_TEXTURE_VECTOR;
  else if constexpr (std::is_same_v<J, TextureMatrixInterface>) return PARAM_TEXTURE_MATRIX;
  else if constexpr (std::is_same_v<J, TextureTransformInterface>) return PARAM_TEXTURE_TRANSFORM;
  else return noGuardedType;
}

}  // namespace TUtils
