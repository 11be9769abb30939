// GLSLVariableBinding: what a loaded GLSL shader's globals read from the
// material. Sampler uniforms are matched to the `textures` list by position
// from the end (the last sampler gets the last texture); the `uniforms`
// parameter, name and value pairs, fills value buffers of exactly each
// global's size. Both are registered with the engine's variable map (global
// index -> the bytes that feed it), whose variable hook hands them to the
// machines; a global without an entry keeps the shader's default.
//
// A value of the wrong shape, or a name that is no uniform, is skipped
// silently (as the scene may carry values for other shaders); a compiled
// record whose declarations do not fit their sizes is refused with a text
// naming the variable.
//
// Ownership: the binding owns the buffers; the map holds their addresses
// until clear(). Threads: filled once on the loading thread, then only read.
#pragma once
#include "framework/IntHashMap.h"
#include "glsl/shadervm/CompiledShader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TUtils {

class TeskPluginParameter;
class TextureInterface;

namespace mtlglsl {

class GLSLVariableBinding {
public:
  // `textures[i]` is the texture part of entry i of `textures` (null for an
  // empty entry or one that is no texture).
  void bindSamplers(const shadervm::CompiledShader& shader, const std::vector<TextureInterface*>& textures,
                    IntHashMap& map);
  // The pairs of `uniforms` (null: none given); "" on success, else why the
  // record was refused. A later pair for the same global replaces an
  // earlier one.
  std::string bindUniforms(const shadervm::CompiledShader& shader, uint32_t structCount, TeskPluginParameter* uniforms,
                           IntHashMap& map);
  // Every buffer freed and every entry taken out of `map`.
  void clear(IntHashMap& map);

  // What a global is bound to (tests and messages): whether it has a
  // sampler entry and which texture, and its uniform buffer (null: none).
  bool hasSampler(int global) const;
  TextureInterface* samplerOf(int global) const;
  const uint8_t* uniformOf(int global) const;

private:
  void size(const shadervm::CompiledShader& shader);

  std::vector<TextureInterface*> samplers;  // by global index; the map points at the entries
  std::vector<uint8_t> samplerBound;
  std::vector<std::unique_ptr<uint8_t[]>> uniforms;  // by global index
};

}  // namespace mtlglsl

}  // namespace TUtils
