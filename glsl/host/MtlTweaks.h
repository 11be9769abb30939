// MtlTweaks: the part of a GLSL texture map or material that manages its
// shader: where the shader comes from (sourceKind), loading it into the
// object's engine, the tweak groups discovered in it and the tweak
// parameter blocks that hold their values (block i is reference i + 1 of
// the object, the main block reference 0), and the routing of
// sub-texture-map requests. The host shell (SkeletonTexmap.h) supplies the
// engine, itself as reference maker and its class's tweak block
// descriptors. Main thread only.
#pragma once
#include "framework/base/Table.h"
#include "framework/InterfaceHandle.h"
#include "glsl/host/TweakEntry.h"
#include "platform/host/sdk/CStr.h"
#include "platform/host/sdk/WindowTypes.h"
#include "platform/metasl/MillInterfaces.h"

class Animatable;
class IParamBlock2;
class IParamMap2;
class Mtl;
class ParamBlockDesc2;
class ReferenceMaker;
namespace TUtils {
class MtlGLSL;
struct ErrorReport;
}

// The main block's parameters.
enum GLSLMainParam : int {
  glsl_shader_file = 0, glsl_material, glsl_shader_node, glsl_animation_time, glsl_refraction_ior,
  glsl_incident_ior, glsl_max_ray_depth, glsl_show_preview, glsl_clamp_result, glsl_clamping_limit,
  glsl_viewport_color, glsl_time_limit,
};

// The main rollout's fixed controls.
constexpr int kShaderFileControl = 9001, kMaterialControl = 9002, kShaderNodeListControl = 9003,
              kExportControl = 9004;

// Where the shader comes from.
enum ShaderSourceKind : int { kSourceNone = 0, kSourceMaterial = 1, kSourceMetaSL = 2, kSourceGLSL = 3 };

struct TexmapTweakRef {
  int32_t group, entry;
};

class MtlTweaks {
public:
  virtual ~MtlTweaks() = default;

  int sourceKind();
  int maxTweaksPerBlock();
  // Tweak block i while the shader is ready, else null.
  IParamBlock2* tweakBlock(int i);
  void noteSubTexmapIndex(int i);

  // Loads the shader named by the main block's shader_file; `restoring`
  // keeps the existing tweak blocks (a load or a clone brings them).
  void loadShaderFile(bool restoring);
  void loadShaderFromMaterial(bool restoring);
  // Compiles the MetaSL node chosen in the main rollout's node list.
  void selectShaderNode();
  // After a loader: a failure (released here) is reported and leaves no shader.
  void finishLoad(TUtils::ErrorReport* error);
  // After a scene load: the shader again, with the saved blocks, and the
  // texture tweaks of a version-1 file moved to texture maps.
  void postLoad();
  // Forgets the shader, its tweaks and its blocks; flags bit 0 keeps the
  // message, bit 1 keeps shader_file.
  void unloadShader(int flags);
  static constexpr int kKeepMessage = 1, kKeepShaderFile = 2;

  // The engine's compiled shader's tweaks, replacing the groups.
  void collectShaderTweaks();
  // The selected MetaSL node's parameters that the compiled shader has, as
  // the groups (nothing without a selected node).
  void collectNodeTweaks();
  // Releases the nodes and closes and releases the project.
  void closeMetaSLProject();
  // One new block per group, holding the groups' values.
  void rebuildTweakBlocks();
  // The main rollout's labels, node list and enabled states (Main rollout
  // controls): each changes only `map`'s controls.
  void showShaderFileName(IParamMap2* map);
  void showMaterialName(IParamMap2* map);
  void fillShaderNodeList(IParamMap2* map);
  void enableBuiltInParams(IParamMap2* map);
  void updateClampControl(IParamMap2* map);
  // The texture-map button of tweak block `block`'s parameter `id` shows the map's full name, or "None".
  void showTweakTexmapName(int block, int id);
  bool updateExportButton(IParamMap2* map);
  // All of the above on the main rollout, in that order; false without one.
  bool refreshMainRollout();
  // "Save compiled shader": asks for a .pfrag path and writes the engine's
  // archive there; the front end's free result, 0 when cancelled.
  int exportCompiledShader();
  // The shell's "Open Containing Folder" for the shader file.
  void openContainingFolder();
  // The "Shader" context menu of the shader-file or material button, at the
  // message position `pos` (signed x low, y high), owned by `owner`.
  void showShaderMenu(int controlId, DWORD pos, HWND owner);

  // The tweak block descriptor of the current source kind.
  ParamBlockDesc2* currentTweakDesc() { return tweakDesc(sourceKind() == kSourceGLSL); }

  virtual TUtils::MtlGLSL& engine() = 0;
  virtual ReferenceMaker& maker() = 0;
  virtual ParamBlockDesc2* tweakDesc(bool glsl) = 0;
  virtual void setMessage(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual void clearMessage() = 0;
  virtual void deleteTweakBlocks() = 0;
  // The object's full name, for the log.
  virtual CStr objectFullName() = 0;

  // Sets one main-block parameter at time 0 without the change reaching the
  // shell (so that clearing one source does not load the other).
  void setQuietly(int id, const char* value);
  void setQuietly(int id, Mtl* value);

  IParamBlock2* mainBlock = nullptr;
  IParamMap2* mainMap = nullptr;   // the main rollout while the dialog shows it
  bool notificationsOff = false;   // the shell ignores the main block's changes
  TUtils::Table<IParamBlock2*> tweakBlocks{100};
  std::vector<TweakGroup> tweakGroups;
  TUtils::Table<TexmapTweakRef> texmapTweaks{100};
  CStr messages;
  int32_t pressedBlock = -1;
  int32_t pendingSubTexmap = -1;
  bool restoring = false;
  int32_t dataVersion = 2;

  // The current MetaSL source: its project, its compilable end nodes (one
  // reference each) and the chosen one, whose index a scene stores.
  InterfaceHandle<MI::MSDK::IProject> project;
  TUtils::Table<MI::MSDK::INode*> nodes{100};
  MI::MSDK::INode* selectedNode = nullptr;
  int32_t selectedNodeIndex = 0;

private:
  void upgradeTexmapTweaks();
};

// The MtlTweaks part of a GLSL texture map or material (by class id), else null.
MtlTweaks* tweaksOf(Animatable* object);
