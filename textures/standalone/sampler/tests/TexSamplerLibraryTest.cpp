// The library's descriptors: name, description, the enumeration's order and
// stop, the interfaces descriptors and objects answer, the kinds of output
// parts, and paramdump's listing of the five classes.
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/sampler/tests/SamplerRig.h"

#include <string>
#include <vector>

using namespace textest;

namespace {

// Gathers the names of the descriptors handed to it, in the order they come, and ends the
// enumeration itself once stopAfter names are in. The default of 1000 lies far above the library's
// five classes, so a Collect built without an argument sees the whole list.
struct Collect : EnumPluginDescCallback {
  explicit Collect(int stopAfter = 1000) : stopAfter(stopAfter) {}
  int onDesc(PluginDesc* desc) override {
    names.push_back(desc->getName());
    // The name is stored before the test, so the descriptor that triggers the stop is counted too.
    // With stopAfter = 2 the first call leaves one name and returns 1 to go on; the second leaves
    // two and returns 0 to stop.
    return int(names.size()) < stopAfter ? 1 : 0;
  }
  int stopAfter;
  std::vector<std::string> names;
};

// Fixes the order and the count that enumPluginDescs reports. A class added to the library, or
// descriptors constructed in another order, changes the expected list here.
TEST(TexSamplerLibrary, DescriptorsInReverseConstructionOrder) {
  LoadedLibrary& lib = samplerLibrary();
  // A library that failed to load ends the test at this point, before its descriptor is
  // dereferenced below.
  ASSERT_TRUE(lib.ok());
  PluginLibDesc* d = lib.libDesc();
  EXPECT_STREQ(d->getName(), "SamplerInfo");
  EXPECT_STREQ(d->getDescription(), "Sampler info texture and vector/color operations for Tesk");
  // Without a callback the call still returns the number of classes, so a caller can ask for the
  // count alone.
  EXPECT_EQ(d->enumPluginDescs(nullptr), 5);
  Collect all;
  EXPECT_EQ(d->enumPluginDescs(&all), 5);
  EXPECT_EQ(all.names, (std::vector<std::string>{"Float3ToAColor", "TexAColorOp", "TexFloatOp", "TexVectorOp",
                                                  "TexSampler"}));
  // An enumeration cut short returns how many descriptors were visited, not how many exist: 2 here
  // against 5 above. The size check shows that the callback was not called again after it returned
  // 0.
  Collect two(2);
  EXPECT_EQ(d->enumPluginDescs(&two), 2);
  EXPECT_EQ(two.names.size(), 2u);
}

// Checks the descriptor and then a live object of the same class, because the two answer
// differently: a descriptor can refuse an interface that its object offers.
TEST(TexSamplerLibrary, IdentifiersAndInterfaces) {
  struct Case {
    const char* type;
    int id;
    // Whether the descriptor answers EXT_TEXTURE. In this table that holds for the two classes
    // whose object is a colour texture, TexAColorOp and Float3ToAColor.
    bool descTexture;
    // The interface through which the object itself can be evaluated, as opposed to its named
    // output parts.
    PluginInterfaceId objectPart;
  } cases[] = {{"TexSampler", 2005072201, false, EXT_TEXTURE_FLOAT},
               {"TexVectorOp", 2005072202, false, EXT_TEXTURE_VECTOR},
               {"TexFloatOp", 2005072205, false, EXT_TEXTURE_FLOAT},
               {"TexAColorOp", 2005072206, true, EXT_TEXTURE},
               {"Float3ToAColor", 2005081818, true, EXT_TEXTURE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    PluginDesc* desc = samplerLibrary().find(c.type);
    ASSERT_NE(desc, nullptr);
    // The ids are written out as numbers, so a changed id fails here even if the library stays
    // consistent with itself.
    EXPECT_EQ(desc->getPluginID(), c.id);
    EXPECT_TRUE(desc->supportsInterface(EXT_TESK_PLUGIN));
    EXPECT_EQ(bool(desc->supportsInterface(EXT_TEXTURE)), c.descTexture);
    // Refused by the descriptors of all five classes, although the objects of TexSampler and
    // TexFloatOp answer this very interface below. The descriptor therefore can't be used to find
    // out that a class yields floats.
    EXPECT_FALSE(desc->supportsInterface(EXT_TEXTURE_FLOAT));
    SamplerRig rig;
    TextureRig::Texture& t = rig.node(c.type);
    EXPECT_NE(t.plugin->getInterface(c.objectPart), nullptr);
    EXPECT_NE(t.plugin->getInterface(EXT_TESK_PLUGIN), nullptr);
    // Among the plugin objects, TexAColorOp alone answers EXT_RTTEX. Float3ToAColor does not, yet
    // the owner of its color output does, as the next test shows.
    EXPECT_EQ(t.plugin->getInterface(EXT_RTTEX) != nullptr, std::string(c.type) == "TexAColorOp");
  }
}

// Separates two kinds of output part by what getPlugin() returns: null for a bare part, or an
// owner that answers EXT_RTTEX. The kind is a matter of the single output and not of the class,
// since TexAColorOp has both: product is bare, difference is not.
TEST(TexSamplerLibrary, BareOutputsHaveNoOwnerPluginLikeOnesAnswerRealTime) {
  SamplerRig rig;
  TextureRig::Texture& op = rig.node("TexAColorOp");
  TextureRig::Texture& f3 = rig.node("Float3ToAColor");
  TextureRig::Texture& s = rig.node("TexSampler");
  struct Case {
    const char* label;
    // Held as the common base PluginInterface, so that vector, integer, colour and float outputs
    // fit in one table.
    PluginInterface* part;
    bool pluginLike;
  } cases[] = {{"TexSampler point", s.output<PluginInterface>("point"), false},
               {"TexSampler material_id", s.output<PluginInterface>("material_id"), false},
               {"TexAColorOp product", op.output<PluginInterface>("product"), false},
               {"TexAColorOp difference", op.output<PluginInterface>("difference"), true},
               {"TexAColorOp red", op.output<PluginInterface>("red"), true},
               {"TexAColorOp intensity", op.output<PluginInterface>("intensity"), true},
               {"Float3ToAColor color", f3.output<PluginInterface>("color"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NE(c.part, nullptr);
    PluginBase* owner = c.part->getPlugin();
    EXPECT_EQ(owner != nullptr, c.pluginLike);
    // A bare part has no owner to ask, hence the guard; the line above has already compared its
    // null with the expected kind.
    if (owner) EXPECT_NE(owner->getInterface(EXT_RTTEX), nullptr);
  }
  // The intensity part is a float texture, but its owner does not answer EXT_TEXTURE_FLOAT. Code
  // that holds the owner can't get back to the float value this way and has to keep the part
  // itself.
  EXPECT_EQ(op.output<TextureFloatInterface>("intensity")->getPlugin()->getInterface(EXT_TEXTURE_FLOAT), nullptr);
}

// Pins the parameter listing as text, so a renamed parameter, a changed default or an edited
// description shows up here and must be changed in both places.
TEST(TexSamplerLibrary, ParamdumpListsTheFiveClasses) {
  // One entry per class, each line in the form "name: type, description". Plain values carry their
  // default after the type, as in "mode: integer = 0", and a parameter without a description ends
  // there, as "invert: bool = false" does. Outputs have the word "output" before their type.
  const std::pair<const char*, std::vector<std::string>> listings[] = {
      {"Float3ToAColor",
       {"float1: float texture, First color",
       "float2: float texture, Second color",
       "float3: float texture, Third color",
       "alpha: float texture, Alpha",
       "color: output acolor texture, The resulting color",
       "invert: bool = false"}},
      {"TexAColorOp",
       {"color_a: acolor texture, The first color",
       "color_b: acolor texture, The second color",
       "mult_a: float texture, Multiplier for the first color",
       "mult_b: float texture, Multiplier for the second color",
       "result_alpha: float texture, The alpha for the result; if not specified, the resulting alpha taken from the first color)",
       "mode: integer = 0, Which output should be considered as the output of the main texture (0 - result_a, 1 - result_b, 2 - product, 3 - sum, 4 - difference, 5 - power, 6 - division, 7 - Minimum, 8 - Maximum, 9 - absolute difference)",
       "product: output acolor texture, (color_a*mult_a)*(color_b*mult_b)",
       "division: output acolor texture, (color_a*mult_a)/(color_b*mult_b)",
       "minimum: output acolor texture, Min(color_a*mult_a , color_b*mult_b)",
       "maximum: output acolor texture, Max(color_a*mult_a , color_b*mult_b)",
       "sum: output acolor texture, (color_a*mult_a)+(color_b*mult_b)",
       "difference: output acolor texture, (color_a*mult_a)-(color_b*mult_b)",
       "result_a: output acolor texture, color_a*mult_a",
       "result_b: output acolor texture, color_b*mult_b",
       "red: output float texture, (color_a*mult_a).r",
       "green: output float texture, (color_a*mult_a).g",
       "blue: output float texture, (color_a*mult_a).b",
       "alpha: output float texture, (color_a*mult_a).a",
       "intensity: output float texture, mult_a*(color_a.r+color_a.g+color_a.b)/3.0",
       "power: output acolor texture, (color_a*mult_a)^mult_b"}},
      {"TexFloatOp",
       {"float_a: float texture, The first number",
       "float_b: float texture, The second number",
       "product: output float texture, float_a*float_b",
       "ratio: output float texture, float_a/float_b",
       "sum: output float texture, float_a+float_b",
       "difference: output float texture, float_a-float_b",
       "power: output float texture, The first number raised to the power of the second number",
       "sin: output float texture, sin(float_a*float_b)",
       "cos: output float texture, cos(float_a*float_b)",
       "min: output float texture, min(float_a, float_b)",
       "max: output float texture, max(float_a, float_b)"}},
      {"TexVectorOp",
       {"vector_a: vector texture, The first vector",
       "vector_b: vector texture, The second vector",
       "mult_a: float texture, Multiplier for the first vector",
       "mult_b: float texture, Multiplier for the second vector",
       "dot_product: output float texture, The dot product",
       "cross_product: output vector texture, The cross product",
       "sum: output vector texture, The sum",
       "difference: output vector texture, The difference",
       "result_a: output vector texture, The first vector times the first multiplier",
       "result_b: output vector texture, The second vector times the second multiplier",
       "x: output float texture, The x-component of the first vector",
       "y: output float texture, The y-component of the first vector",
       "z: output float texture, The z-component of the first vector"}},
      {"TexSampler",
       {"point: output vector texture, The shading point in world space",
       "pointReference: output vector texture, The shading point in reference space",
       "pointObject: output vector texture, The shading point in object space",
       "pointCamera: output vector texture, The shading point in camera space",
       "normal: output vector texture, The smooth normal in world space",
       "normalReference: output vector texture, The smooth normal in reference space",
       "normalCamera: output vector texture, The smooth normal in camera space",
       "normalObject: output vector texture, The smooth normal in object space",
       "gnormal: output vector texture, The geometric normal in world space",
       "camToWorld: output transform texture, The transformation from camera to world space",
       "view_dir: output vector texture, The viewing direction",
       "frame_time: output float texture, The current frame (image) time",
       "ray_time: output float texture, The ray time within the motion blur interval",
       "facing_ratio: output float texture, The cosine of the angle between the normal and the viewing direction",
       "material_id: output integer texture, The surface material id, if the surface supports it",
       "flipped_normal: output float texture, Zero if the face is front facing and one if it is backfacing the camera",
       "cameraNearClipPlane: output float texture, The camera near clipping plane, calculated from the scene bounding box and the camera transform in the frame data.",
       "cameraFarClipPlane: output float texture, The camera far clipping plane, calculated from the scene bounding box and the camera transform in the frame data.",
       "uvCoord: output vector texture, The uvw coordinates of the point being shaded. These are the coordinates of channel 0.",
       "rayDirection: output vector texture, The viewing direction in camera space. Used for the samplerInfo node in Maya.",
       "pixelCenter: output vector texture, The current sample image coordinates. Used for the samplerInfo node in Maya.",
       "tangentUCamera: output vector texture, The U axis of the currently shaded point's UVW space, transformed in camera space. UV channel 0 is used.",
       "tangentVCamera: output vector texture, The V axis of the currently shaded point's UVW space, transformed in camera space. UV channel 0 is used."}}};
  for (const auto& [type, lines] : listings) {
    // Names the class in a failure message, since the five listings go through the same call.
    SCOPED_TRACE(type);
    expectParamdumpListing(type, lines);
  }
}

}  // namespace
