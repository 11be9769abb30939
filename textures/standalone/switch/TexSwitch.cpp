/*
 * Fills a per-frame lookup table for each switch and forwards every shading query through it.
 * declareParams names the lists, frameBegin reads them by those names and rebuilds the table, and
 * the value methods then ask the table for a target and either call it or return a fixed value
 * when it is null. The table is the only link between the two phases, so nothing set in the lists
 * reaches a query before the next frameBegin. The descriptors at the end make the classes
 * available through the exported library entry point.
 */
#include "textures/standalone/switch/TexSwitch.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskRenderer.h"
#include "textures/framework/ColorBounds.h"
#include "platform/core/TeskInputGuard.h"

namespace TUtils {

namespace {

// Returned whenever find gives null: for a node whose input is no texture, and for every unlisted
// object when no default_texture is set.
const AColor noInputColor(0, 0, 0, 1);
// The bounds folds start from these ends.
constexpr float boundsStart = 1e30f;

// The table of `self`'s `nodes` paired with its list `inputs` of parts `id`.
template <class Target>
void buildFromLists(SwitchTable<Target>& table, TeskPlugin& self, TeskRenderer* renderer, const char* inputs,
                    PluginInterfaceId id, Target fallback, ElementRole role = ElementRole::byId) {
  // A plug-in without a parameter list passes null for both lists, so the lookups by name are
  // skipped rather than made through a null pointer.
  TeskParameterList* list = self.paramList;
  const double t = renderer->getFrameData().t;
  TeskPluginParameter* nodes = list ? list->getParam("nodes") : nullptr;
  TeskPluginParameter* in = list ? list->getParam(inputs) : nullptr;
  // The shorter list decides: three nodes against two inputs give two pairs, and the third node's
  // objects get the fallback. Target and id must name the same interface, because the static_cast
  // checks nothing at run time.
  table.build(nodes, listCount(in, t), t, fallback,
              [&](int i) { return static_cast<Target>(listElementPart(in, i, t, &self, id, role)); });
}

}  // namespace

// Only the default is bound to a member. The two lists are fetched by name in buildFromLists, so
// these strings must stay equal to the ones used there and in frameBegin.
void TexSwitch::declareParams(ParamBlock<TexSwitch> p) {
  p.Plugin("nodes", EXT_TESK_PLUGIN).list();
  p.Plugin("textures", EXT_TEXTURE).list();
  p.Texture("default_texture").bind(&TexSwitch::defaultTexture);
}

// The default is copied into the table here, and clear() leaves that copy in place, so queries
// after frameEnd still answer with it.
void TexSwitch::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  buildFromLists(table, *this, renderer, "textures", EXT_TEXTURE, defaultTexture);
}

AColor TexSwitch::getTexColor(TeskContext& rc) {
  TextureInterface* t = table.find(rc);
  return t ? t->getTexColor(rc) : noInputColor;
}

// Starts from an inverted range, lo at 1e30 and hi at -1e30, so that the first input with a
// texture replaces both ends. Null entries are skipped before the call through the pointer.
void TexSwitch::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = AColor(boundsStart, boundsStart, boundsStart, boundsStart);
  hi = AColor(-boundsStart, -boundsStart, -boundsStart, -boundsStart);
  bool any = false;
  for (const auto& e : table.entries) {
    if (!e.target) continue;
    AColor l, h;
    e.target->getTexColorBounds(l, h);
    widenColorBounds(lo, hi, l, h);
    any = true;
  }
  // Without this the inverted start values would be handed out when the table is empty or holds
  // only null entries.
  if (!any) lo = hi = AColor(0, 0, 0, 0);
}

Vector TexSwitch::getTexBump(TeskContext& rc) {
  TextureInterface* t = table.find(rc);
  return t ? t->getTexBump(rc) : Vector(0, 0, 0);
}

void TexSwitchFloat::declareParams(ParamBlock<TexSwitchFloat> p) {
  p.Plugin("nodes", EXT_TESK_PLUGIN).list();
  p.Plugin("textures", EXT_TEXTURE_FLOAT).list();
  p.TextureFloat("default_texture").bind(&TexSwitchFloat::defaultTexture);
}

void TexSwitchFloat::frameBegin(TeskRenderer* renderer) {
  TeskTextureFloat::frameBegin(renderer);
  buildFromLists(table, *this, renderer, "textures", EXT_TEXTURE_FLOAT, defaultTexture);
}

float TexSwitchFloat::getTexFloat(TeskContext& rc) {
  TextureFloatInterface* t = table.find(rc);
  return t ? t->getTexFloat(rc) : 0.0f;
}

// The same fold as for colours, on one number: inputs with ranges 0.2..0.4 and 0.3..0.9 give
// 0.2..0.9. The default takes no part in it.
void TexSwitchFloat::getTexFloatBounds(float& lo, float& hi) {
  lo = boundsStart;
  hi = -boundsStart;
  bool any = false;
  for (const auto& e : table.entries) {
    if (!e.target) continue;
    float l, h;
    e.target->getTexFloatBounds(l, h);
    lo = std::min(lo, l);
    hi = std::max(hi, h);
    any = true;
  }
  if (!any) lo = hi = 0;
}

Vector TexSwitchFloat::getTexBump(TeskContext& rc) {
  TextureFloatInterface* t = table.find(rc);
  return t ? t->getTexBump(rc) : Vector(0, 0, 0);
}

void TexSwitchMatrix::declareParams(ParamBlock<TexSwitchMatrix> p) {
  p.Plugin("nodes", EXT_TESK_PLUGIN).list();
  p.Plugin("textures", EXT_TEXTURE_MATRIX).list();
  p.TextureMatrix("default_texture").bind(&TexSwitchMatrix::defaultTexture);
}

void TexSwitchMatrix::frameBegin(TeskRenderer* renderer) {
  TeskPlugin::frameBegin(renderer);
  buildFromLists(table, *this, renderer, "textures", EXT_TEXTURE_MATRIX, defaultTexture);
}

// Identity rather than a zero matrix stands in for a null target, so a missing input leaves what
// it is applied to unchanged.
Matrix TexSwitchMatrix::getTexMatrix(TeskContext& rc) {
  TextureMatrixInterface* t = table.find(rc);
  return t ? t->getTexMatrix(rc) : Matrix::identity();
}

void TexSwitchTransform::declareParams(ParamBlock<TexSwitchTransform> p) {
  p.Plugin("nodes", EXT_TESK_PLUGIN).list();
  p.Plugin("textures", EXT_TEXTURE_TRANSFORM).list();
  p.TextureTransform("default_texture").bind(&TexSwitchTransform::defaultTexture);
}

void TexSwitchTransform::frameBegin(TeskRenderer* renderer) {
  TeskPlugin::frameBegin(renderer);
  buildFromLists(table, *this, renderer, "textures", EXT_TEXTURE_TRANSFORM, defaultTexture);
}

Transform TexSwitchTransform::getTexTransform(TeskContext& rc) {
  TextureTransformInterface* t = table.find(rc);
  return t ? t->getTexTransform(rc) : Transform::identity();
}

void TexSwitchInt::declareParams(ParamBlock<TexSwitchInt> p) {
  p.Plugin("nodes", EXT_TESK_PLUGIN).list();
  p.Int("values", 0).list();
  p.Int("default", 0).bind(&TexSwitchInt::defaultValue);
}

// Integers have no null state, so each listed node with an identifier gets a real value and
// getTexInt needs no fallback of its own. The callback runs only for indices below both list
// counts.
void TexSwitchInt::frameBegin(TeskRenderer* renderer) {
  TeskPlugin::frameBegin(renderer);
  const double t = renderer->getFrameData().t;
  TeskPluginParameter* nodes = paramList ? paramList->getParam("nodes") : nullptr;
  TeskPluginParameter* values = paramList ? paramList->getParam("values") : nullptr;
  table.build(nodes, listCount(values, t), t, defaultValue, [&](int i) { return values->getInt(i, t); });
}

void UVWGenSwitch::declareParams(ParamBlock<UVWGenSwitch> p) {
  p.Plugin("nodes", EXT_TESK_PLUGIN).list();
  p.Plugin("uvwgens", EXT_UVWGEN).list();
  p.Plugin("default", EXT_UVWGEN).bind(&UVWGenSwitch::defaultPlugin);
}

// The default is held as a plain plug-in pointer, unlike the typed defaults of the texture
// switches, so its generator interface has to be obtained before the table can store it.
void UVWGenSwitch::frameBegin(TeskRenderer* renderer) {
  TeskPlugin::frameBegin(renderer);
  UVWGenInterface* fallback = guardedUVWGenOf(static_cast<TeskPlugin*>(this), "default", defaultPlugin);
  buildFromLists(table, *this, renderer, "uvwgens", EXT_UVWGEN, fallback, ElementRole::uvwGenerator);
}

// A generator that is found sets the flag itself. Otherwise the switch reports an invalid result,
// and since callers may pass null for valid, it is tested before the write.
Vector UVWGenSwitch::getUVW(TeskContext& rc, bool* valid) {
  if (UVWGenInterface* g = table.find(rc)) return g->getUVW(rc, valid);
  if (valid) *valid = false;
  return Vector(0, 0, 0);
}

Vector UVWGenSwitch::getUVWFootprint(TeskContext& rc, bool* valid) {
  if (UVWGenInterface* g = table.find(rc)) return g->getUVWFootprint(rc, valid);
  if (valid) *valid = false;
  return Vector(0, 0, 0);
}

Transform UVWGenSwitch::getUVWTransform(TeskContext& rc, bool* valid) {
  if (UVWGenInterface* g = table.find(rc)) return g->getUVWTransform(rc, valid);
  if (valid) *valid = false;
  return Transform::identity();
}

namespace {
// The descriptors are constructed in the order written here, and the library lists them in
// reverse, so moving one changes the enumeration order.
PluginClassDesc<TexSwitch> texSwitchDesc(2009100801, "TexSwitch", {EXT_TEXTURE, EXT_TESK_PLUGIN}, true);
PluginClassDesc<TexSwitchFloat> texSwitchFloatDesc(2009100802, "TexSwitchFloat", {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN},
                                                   true);
PluginClassDesc<TexSwitchMatrix> texSwitchMatrixDesc(2010100105, "TexSwitchMatrix",
                                                     {EXT_TEXTURE_MATRIX, EXT_TESK_PLUGIN}, true);
PluginClassDesc<TexSwitchTransform> texSwitchTransformDesc(2010100106, "TexSwitchTransform",
                                                           {EXT_TEXTURE_TRANSFORM, EXT_TESK_PLUGIN}, true);
PluginClassDesc<TexSwitchInt> texSwitchIntDesc(2009100803, "TexSwitchInt", {EXT_TEXTURE_INT, EXT_TESK_PLUGIN}, true);
PluginClassDesc<UVWGenSwitch> uvwGenSwitchDesc(2011120246, "UVWGenSwitch", {EXT_UVWGEN, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("SwitchTextures", "Textures that switch their output between different values based on the object "
                                      "being shaded");
}  // namespace

}  // namespace TUtils

// Returns the address of a static object, which the caller must not delete.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
