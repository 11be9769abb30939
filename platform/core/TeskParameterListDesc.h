// The description of a plug-in class's parameters: name, type, count (-1 a
// single value, 0 a list of any length, n a list of n), default, description
// and an optional user-interface hint, in declaration order. Tools read the
// records directly, so the layout of both structs below is fixed.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/PluginBase.h"
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskParameterType.h"

#include <cstddef>

class PluginDesc;

namespace TUtils {

class TeskParameterList;
class TeskPluginHost;

// One parameter, 272 bytes.
struct TeskParameterDescRecord {
  float transformDefault[12];       // 0: matrix columns, then offset
  PluginInterfaceId interfaceId;    // 48: what a plug-in value must answer (0: any plug-in)
  int transformFlag;                // 56: the flag a transform parameter was registered with
  int reserved0;                    // 60
  const char* name;                 // 64
  int type;                         // 72: TeskParameterType
  int count;                        // 76
  const char* description;          // 80: or null
  const char* uiHint;               // 88: or null
  unsigned char hasDefault;         // 96: a texture parameter with a default value
  unsigned char reserved1[3];       // 97
  int intDefault;                   // 100: also the bool default
  float floatDefault;               // 104
  int reserved2;                    // 108
  double doubleDefault;             // 112
  float vectorDefault[3];           // 120
  float colorDefault[3];            // 132
  float acolorDefault[4];           // 144
  float matrixDefault[9];           // 160
  unsigned char reserved3[52];      // 196
  const char* stringDefault;        // 248: or null
  unsigned char reserved4[16];      // 256
};

static_assert(sizeof(TeskParameterDescRecord) == 272);
static_assert(offsetof(TeskParameterDescRecord, name) == 64);
static_assert(offsetof(TeskParameterDescRecord, type) == 72);
static_assert(offsetof(TeskParameterDescRecord, count) == 76);
static_assert(offsetof(TeskParameterDescRecord, description) == 80);
static_assert(offsetof(TeskParameterDescRecord, hasDefault) == 96);
static_assert(offsetof(TeskParameterDescRecord, intDefault) == 100);
static_assert(offsetof(TeskParameterDescRecord, floatDefault) == 104);
static_assert(offsetof(TeskParameterDescRecord, doubleDefault) == 112);
static_assert(offsetof(TeskParameterDescRecord, vectorDefault) == 120);
static_assert(offsetof(TeskParameterDescRecord, colorDefault) == 132);
static_assert(offsetof(TeskParameterDescRecord, acolorDefault) == 144);
static_assert(offsetof(TeskParameterDescRecord, stringDefault) == 248);

class TESK_CORE_API TeskParameterListDesc {
public:
  TeskParameterListDesc();
  ~TeskParameterListDesc();
  TeskParameterListDesc(const TeskParameterListDesc&) = delete;
  TeskParameterListDesc& operator=(const TeskParameterListDesc&) = delete;

  // Each answers 1, or 0 when the name is null or already declared.
  int addParam(const char* name, TeskParameterType type, int count, const char* description, const char* hint = nullptr);
  int addParamBool(const char* name, bool def, int count, const char* description, const char* hint = nullptr);
  int addParamInt(const char* name, int def, int count, const char* description, const char* hint = nullptr);
  int addParamFloat(const char* name, float def, int count, const char* description, const char* hint = nullptr);
  int addParamDouble(const char* name, double def, int count, const char* description, const char* hint = nullptr);
  int addParamColor(const char* name, const Color& def, int count, const char* description, const char* hint = nullptr);
  int addParamAColor(const char* name, const AColor& def, int count, const char* description, const char* hint = nullptr);
  int addParamVector(const char* name, const Vector& def, int count, const char* description, const char* hint = nullptr);
  int addParamString(const char* name, const char* def, int count, const char* description, const char* hint = nullptr);
  int addParamMatrix(const char* name, const Matrix& def, int count, const char* description, const char* hint = nullptr);
  int addParamTransform(const char* name, const Transform& def, int count, const char* description, const char* hint = nullptr);
  // A transform registered with a flag the plug-in reads back (getTransformFlag).
  int addParamTransform(const char* name, const Transform& def, int flag, int count, const char* description,
                        const char* hint = nullptr);
  // A reference to another plug-in that must answer `iface` (0: any plug-in).
  int addParamPlugin(const char* name, PluginInterfaceId iface, int count, const char* description, const char* hint = nullptr);
  int addParamTexture(const char* name, int count, const char* description, const char* hint = nullptr);
  int addParamTexture(const char* name, const AColor& def, int count, const char* description, const char* hint = nullptr);
  int addParamTextureFloat(const char* name, int count, const char* description, const char* hint = nullptr);
  int addParamTextureFloat(const char* name, float def, int count, const char* description, const char* hint = nullptr);
  int addParamTextureInt(const char* name, int count, const char* description, const char* hint = nullptr);
  int addParamTextureInt(const char* name, int def, int count, const char* description, const char* hint = nullptr);
  int addParamTextureVector(const char* name, int count, const char* description, const char* hint = nullptr);
  int addParamTextureVector(const char* name, const Vector& def, int count, const char* description, const char* hint = nullptr);
  int addParamTextureMatrix(const char* name, int count, const char* description, const char* hint = nullptr);
  int addParamTextureTransform(const char* name, int count, const char* description, const char* hint = nullptr);
  int addParamTextureTransform(const char* name, const Transform& def, int count, const char* description,
                               const char* hint = nullptr);
  int addOutputParamTexture(const char* name, const char* description, const char* hint = nullptr);
  int addOutputParamTextureFloat(const char* name, const char* description, const char* hint = nullptr);
  int addOutputParamTextureInt(const char* name, const char* description, const char* hint = nullptr);
  int addOutputParamTextureVector(const char* name, const char* description, const char* hint = nullptr);
  int addOutputParamTextureMatrix(const char* name, const char* description, const char* hint = nullptr);
  int addOutputParamTextureTransform(const char* name, const char* description, const char* hint = nullptr);

  // Registers the parameters of `desc` with the host; answers their number.
  int registerParameters(TeskPluginHost* host, PluginDesc* desc);
  TeskParameterList* newParameterList();
  void deleteParameterList(TeskParameterList* list);

  int getNumParams() const { return numParams; }
  const TeskParameterDescRecord& getParamRecord(int i) const { return params[i]; }
  // Index of the parameter with that name, or -1.
  int findParam(const char* name) const;
  // The flag the transform parameter `name` was registered with; 0 when there is no such parameter.
  int getTransformFlag(const char* name) const;

  // Read directly by tools: the count at offset 0, the records at offset 16.
  int numParams;
  int capacity;
  void* reserved;
  TeskParameterDescRecord* params;

private:
  TeskParameterDescRecord* append(const char* name, int type, int count, const char* description, const char* hint);
};

}  // namespace TUtils
