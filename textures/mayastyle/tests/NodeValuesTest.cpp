// The utility nodes' values through texprobe, one table per family,
// worked by hand: luminance, colour and alpha, unit conversion;
// multiply-divide and gamma; RGB/HSV and set range; the vector nodes; the
// arithmetic, condition and adapter nodes. Inputs are plain values (which
// bind the core's constant textures), other nodes or the test textures.
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace textest;

namespace {

// A colour with alpha as JSON.
std::string c4(double r, double g, double b, double a = 1) {
  // std::to_string writes six digits after the point, so 0.2 goes in as 0.200000. The alpha
  // defaults to 1 and is written out even then, so the text has four numbers in every case.
  return "[" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ", " + std::to_string(a) + "]";
}
// The matrix is the identity, so the result is a pure translation. The offset is JSON text such as
// [1, 2, 3] and is pasted in as it stands.
std::string tr(const std::string& offset) {
  return "{\"matrix\": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], \"offset\": " + offset + "}";
}
// A float texture of value v named `name`, then a comma.
std::string floatTex(const std::string& name, double v) {
  // The comma at the end lets several of these be joined in front of another node. A text ending
  // in this one would leave a stray comma, so a further node has to follow. Other nodes refer to
  // the texture as @ and its name.
  return node("FloatToTex", name, "\"input\": " + std::to_string(v)) + ", ";
}

// A row holds a label, the nodes as JSON, the name to read, the expected numbers and, where
// needed, a tolerance. A bare name such as l reads the plug-in itself, while l::luminance reads
// that output parameter; reading both ways shows that the two agree.
TEST(LuminanceColorAlphaConversion, ValuesThroughTexprobe) {
  // Red alone gives 0.3 and green with blue 0.7, which add up to the 1 of white. A float texture
  // on the colour input counts as no input, hence 0. The alpha of the combined colour comes from
  // alpha_input or is 1; the 0.1 in the colour's own alpha must not show. The conversion is a
  // plain product, 1.5 * -2 = -3, and 0 without input.
  runMayaProbeTable({
      {"luminance of white is 1", node("TexLuminance", "l", "\"input\": " + c4(1, 1, 1)), "l", {1}},
      {"luminance of red is 0.3", node("TexLuminance", "l", "\"input\": " + c4(1, 0, 0)), "l", {0.3}},
      {"luminance: the output is the plug-in", node("TexLuminance", "l", "\"input\": " + c4(0, 1, 1)), "l::luminance",
       {0.7}},
      {"luminance without input", node("TexLuminance", "l"), "l", {0}},
      {"luminance of a float texture: unconnected",
       floatTex("f", 0.5) + node("TexLuminance", "l", "\"input\": \"@f\""), "l", {0}},
      {"colour and alpha: both", node("TexColorAndAlpha", "c", "\"color_input\": " + c4(0.2, 0.4, 0.6, 0.9) +
                                                                  ", \"alpha_input\": 0.5"),
       "c", {0.2, 0.4, 0.6, 0.5}},
      {"colour and alpha: only the alpha", node("TexColorAndAlpha", "c", "\"alpha_input\": 0.25"), "c",
       {0, 0, 0, 0.25}},
      {"colour and alpha: neither", node("TexColorAndAlpha", "c"), "c", {0, 0, 0, 1}},
      {"colour and alpha: the colour's alpha is dropped", node("TexColorAndAlpha", "c", "\"color_input\": " +
                                                                                       c4(0.2, 0.4, 0.6, 0.1)),
       "c", {0.2, 0.4, 0.6, 1}},
      {"conversion by -2", node("TexMayaConversion", "u", "\"input\": 1.5, \"conversion_factor\": -2"), "u::output",
       {-3}},
      {"conversion by default 1", node("TexMayaConversion", "u", "\"input\": 1.5"), "u", {1.5}},
      {"conversion without input", node("TexMayaConversion", "u", "\"conversion_factor\": 4"), "u", {0}},
  });
}

// A missing input counts as white in both node types, so with nothing connected every operation
// tried gives 1. The answer's alpha is 1 whatever the alpha of the inputs.
TEST(MultiplyDivideAndGamma, ValuesThroughTexprobe) {
  const std::string md = "MayaMultiplyDivide";
  // Worked by channel: the product of (2, 3, 4) and (0.5, 2, -1) is (1, 6, -4), and the power
  // gives the roots of 4 and 9 and then 0 squared. Division by 0 answers 0 instead of infinity or
  // NaN, while 2 / 4 beside it still gives 0.5. Gamma raises to its reciprocal: 0.25 with gamma
  // 0.5 becomes 0.25 squared, 0.0625, and a gamma of 0 or below gives 0. White stays 1 under the
  // gammas 2, 3 and 4, since 1 to any power is 1.
  runMayaProbeTable({
      {"nothing connected, multiply", node(md, "m", "\"operation\": 1"), "m", {1, 1, 1, 1}},
      {"nothing connected, divide", node(md, "m", "\"operation\": 2"), "m", {1, 1, 1, 1}},
      {"nothing connected, power", node(md, "m", "\"operation\": 3"), "m", {1, 1, 1, 1}},
      {"multiply", node(md, "m", "\"color1\": " + c4(2, 3, 4) + ", \"color2\": " + c4(0.5, 2, -1)), "m",
       {1, 6, -4, 1}},
      {"the output is the plug-in's colour",
       node(md, "m", "\"color1\": " + c4(2, 3, 4) + ", \"color2\": " + c4(0.5, 2, -1)), "m::color", {1, 6, -4, 1}},
      {"divide: a divisor below the dividend's millionth gives 0",
       node(md, "m", "\"operation\": 2, \"color1\": " + c4(1, 1, 1) + ", \"color2\": " + c4(0, 0.5, 1e-7)), "m",
       {0, 2, 0, 1}},
      {"divide by 0: 0 for 0 / 0 and a negative dividend",
       node(md, "m", "\"operation\": 2, \"color1\": " + c4(0, -1, 2) + ", \"color2\": " + c4(0, 0, 4)), "m",
       {0, 0, 0.5, 1}},
      {"power", node(md, "m", "\"operation\": 3, \"color1\": " + c4(4, 9, 0) + ", \"color2\": " + c4(0.5, 0.5, 2)), "m",
       {2, 3, 0, 1}},
      {"operation 7: the first colour, alpha 1",
       node(md, "m", "\"operation\": 7, \"color1\": " + c4(0.2, 0.4, 0.6, 0.3) + ", \"color2\": " + c4(5, 5, 5)), "m",
       {0.2, 0.4, 0.6, 1}},
      {"gamma", node("MayaGamma", "g", "\"input\": " + c4(0.25, 1, 0.5) + ", \"gamma\": " + c4(0.5, 2, 0)), "g",
       {0.0625, 1, 0, 1}},
      {"gamma: a negative gamma gives 0", node("MayaGamma", "g", "\"input\": " + c4(0.25, 1, 0.5) + ", \"gamma\": " +
                                                                  c4(-1, 1e-7, 2.2)),
       "g", {0, 0, std::pow(0.5, 1 / 2.2), 1}, 1e-6},
      {"gamma with nothing connected: white", node("MayaGamma", "g"), "g", {1, 1, 1, 1}},
      {"gamma without input: white corrected", node("MayaGamma", "g", "\"gamma\": " + c4(2, 3, 4)), "g::color",
       {1, 1, 1, 1}},
  });
}

TEST(ColorSpaceAndRange, ValuesThroughTexprobe) {
  // The three helpers fix the names h, r and s, which the rows below must use as the name to read.
  auto hsv = [](const std::string& in) { return node("TexRGBToHSV", "h", "\"inRgb\": " + in); };
  auto rgb = [](const std::string& in) { return node("TexHSVToRGB", "r", "\"inHsv\": " + in); };
  // The parameters come in as finished JSON text, since the rows set different ones and an empty
  // text leaves all of them unconnected.
  auto range = [](const std::string& params) { return node("TexSetRange", "s", params); };
  // The hue of (1, 0, 0.5) comes out as 60 * (0 - 0.5) = -30 and has 360 added, giving 330. The
  // way back does not wrap: hue 360 gives (1, 0, 1) and not red, and 361 gives black with its
  // alpha kept. For set range, 2 and -1 in [0, 1] land at 20 and -10 in [0, 10]. With equal old
  // bounds a value 1 above them moves by a millionth of the new length 10, hence 2.00001, and the
  // tolerance of 1e-6 is fine enough to see that shift.
  runMayaProbeTable({
      {"red", hsv(c4(1, 0, 0)), "h", {0, 1, 1, 1}},
      {"blue", hsv(c4(0, 0, 1)), "h", {240, 1, 1, 1}},
      {"a negative hue wraps round", hsv(c4(1, 0, 0.5)), "h", {330, 1, 1, 1}, 1e-4},
      {"grey", hsv(c4(0.5, 0.5, 0.5)), "h", {0, 0, 0.5, 1}},
      {"black", hsv(c4(0, 0, 0)), "h", {0, 0, 0, 1}},
      {"the alpha passes", hsv(c4(0, 1, 0, 0.25)), "h::color", {120, 1, 1, 0.25}},
      {"r = g > b: the red formula", hsv(c4(1, 1, 0)), "h", {60, 1, 1, 1}},
      {"rgb to hsv without input: opaque black", node("TexRGBToHSV", "h"), "h", {0, 0, 0, 1}},
      {"hue 0", rgb(c4(0, 1, 1)), "r", {1, 0, 0, 1}},
      {"hue 120", rgb(c4(120, 1, 1)), "r", {0, 1, 0, 1}},
      {"hue 240", rgb(c4(240, 1, 1)), "r", {0, 0, 1, 1}},
      {"hue 300", rgb(c4(300, 1, 1)), "r", {1, 0, 1, 1}},
      {"hue 361: black", rgb(c4(361, 0.5, 0.7, 0.5)), "r::color", {0, 0, 0, 0.5}},
      {"hue 360: the sector-5 formula", rgb(c4(360, 1, 1)), "r", {1, 0, 1, 1}},
      {"saturation 2 is 1", rgb(c4(60, 2, 1)), "r", {1, 1, 0, 1}},
      {"saturation 0: grey", rgb(c4(100, 0, 0.3)), "r", {0.3, 0.3, 0.3, 1}},
      {"a negative hue: the sector-5 formula", rgb(c4(-30, 1, 1)), "r", {1, 0, 0.5, 1}},
      {"hsv to rgb without input: opaque black", node("TexHSVToRGB", "r"), "r", {0, 0, 0, 1}},
      {"set range: 0.5 of [0, 1] in [0, 10]",
       range("\"value\": " + c4(0.5, 0.5, 0.5) + ", \"oldMax\": " + c4(1, 1, 1) + ", \"newMax\": " + c4(10, 10, 10)),
       "s", {5, 5, 5, 1}},
      {"set range does not clamp",
       range("\"value\": " + c4(2, -1, 0.5) + ", \"oldMax\": " + c4(1, 1, 1) + ", \"newMax\": " + c4(10, 10, 10)), "s",
       {20, -10, 5, 1}},
      {"set range, equal old bounds: the value at them gives newMin",
       range("\"value\": " + c4(0.3, 0.3, 0.3) + ", \"oldMin\": " + c4(0.3, 0.3, 0.3) + ", \"oldMax\": " +
             c4(0.3, 0.3, 0.3) + ", \"newMin\": " + c4(2, 2, 2) + ", \"newMax\": " + c4(12, 12, 12)),
       "s", {2, 2, 2, 1}},
      {"set range, equal old bounds: one past them moves a millionth",
       range("\"value\": " + c4(1.3, 1.3, 1.3) + ", \"oldMin\": " + c4(0.3, 0.3, 0.3) + ", \"oldMax\": " +
             c4(0.3, 0.3, 0.3) + ", \"newMin\": " + c4(2, 2, 2) + ", \"newMax\": " + c4(12, 12, 12)),
       "s::color", {2.00001, 2.00001, 2.00001, 1}, 1e-6},
      {"set range with nothing connected", range(""), "s", {0, 0, 0, 1}},
  });
}

// The operation numbers used here are 0 for the first input unchanged, 1 for dot, 2 for cross, 3
// for vector times matrix and 4 for point times matrix. Others, such as 7 and -1, answer (1, 0,
// 0).
TEST(VectorNodes, ValuesThroughTexprobe) {
  // The extra parameters follow the operation directly, so the text passed in has to begin with a
  // comma.
  auto product = [](int op, const std::string& more) {
    return node("TexVectorProduct", "p", "\"operation\": " + std::to_string(op) + more);
  };
  // The dot product is 4 + 10 + 18 = 32 and the squared lengths are 14 and 77, which gives the 32
  // / sqrt(14 * 77) of the normalised row. A scalar result fills all three channels.
  const std::string ab = ", \"input1\": " + c4(1, 2, 3) + ", \"input2\": " + c4(4, 5, 6);
  // Starting from the origin, the whole result comes from the translation: as a point it becomes
  // (1, 2, 3), as a vector it stays 0.
  const std::string moved = ", \"input1\": " + c4(0, 0, 0) + ", \"transform\": " + tr("[1, 2, 3]");
  // Zero lengths are the edge here: a zero vector in the dot and parallel vectors in the cross
  // must give 0 where a division by the length would give NaN. In the scale row the offset of 9
  // must leave no trace, and normalize must not change the point product. A normalised (0, 3, 4)
  // has length 5, hence (0, 0.6, 0.8). A transform is read as twelve numbers, the nine of the
  // matrix first and the offset last, so the identity shows its ones in places 1, 5 and 9.
  runMayaProbeTable({
      {"dot", product(1, ab), "p", {32, 32, 32, 1}},
      {"dot of the normalised vectors: the cosine", product(1, ab + ", \"normalize\": true"), "p",
       {32 / std::sqrt(14.0 * 77.0), 32 / std::sqrt(14.0 * 77.0), 32 / std::sqrt(14.0 * 77.0), 1}, 1e-6},
      {"normalised dot with a zero vector: 0",
       product(1, ", \"input1\": " + c4(0, 0, 0) + ", \"input2\": " + c4(4, 5, 6) + ", \"normalize\": true"), "p",
       {0, 0, 0, 1}},
      {"cross", product(2, ", \"input1\": " + c4(1, 0, 0) + ", \"input2\": " + c4(0, 1, 0)), "p::color", {0, 0, 1, 1}},
      {"cross, normalised", product(2, ", \"input1\": " + c4(2, 0, 0) + ", \"input2\": " + c4(0, 3, 0) +
                                           ", \"normalize\": true"),
       "p", {0, 0, 1, 1}},
      {"normalised cross of parallel vectors: 0, not NaN",
       product(2, ", \"input1\": " + c4(2, 0, 0) + ", \"input2\": " + c4(3, 0, 0) + ", \"normalize\": true"), "p",
       {0, 0, 0, 1}},
      {"point times the translation", product(4, moved), "p", {1, 2, 3, 1}},
      {"point times the translation, normalize set", product(4, moved + ", \"normalize\": true"), "p", {1, 2, 3, 1}},
      {"vector times the translation", product(3, moved), "p", {0, 0, 0, 1}},
      {"vector times a scale",
       product(3, ", \"input1\": " + c4(1, 1, 1) +
                      ", \"transform\": {\"matrix\": [[2, 0, 0], [0, 3, 0], [0, 0, 4]], \"offset\": [9, 9, 9]}"),
       "p", {2, 3, 4, 1}},
      {"no operation, normalised", product(0, ", \"input1\": " + c4(0, 3, 4) + ", \"normalize\": true"), "p",
       {0, 0.6, 0.8, 1}},
      {"operation 7", product(7, ab), "p", {1, 0, 0, 1}},
      {"operation -1", product(-1, ab), "p", {1, 0, 0, 1}},
      {"vector to colour", node("TexVectorToColor", "v", "\"input\": [1, 2, 3]"), "v", {1, 2, 3, 1}},
      {"vector to colour without input", node("TexVectorToColor", "v"), "v::color", {0, 0, 0, 1}},
      {"distance with nothing connected", node("TexDistanceBetween", "d"), "d", {0}},
      {"distance of (3, 4, 0) from the origin", node("TexDistanceBetween", "d", "\"point1\": " + c4(3, 4, 0)),
       "d::distance", {5}},
      {"distance of two points, one moved by (0, 0, 2)",
       node("TexDistanceBetween", "d", "\"point1\": " + c4(1, 1, 1) + ", \"point2\": " + c4(1, 1, 1) +
                                           ", \"transform2\": " + tr("[0, 0, 2]")),
       "d", {2}},
      {"transform with nothing bound: the identity", node("TransformToTex", "t"), "t",
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
      {"a translated transform",
       node("TransformToTex", "t",
            "\"input\": {\"matrix\": [[0, 1, 0], [-1, 0, 0], [0, 0, 2]], \"offset\": [1, 2, 3]}"),
       "t", {0, 1, 0, -1, 0, 0, 0, 0, 2, 1, 2, 3}},
      {"a transform texture through it",
       node("TestTransformTexture", "x", "\"transform\": " + tr("[4, 5, 6]")) + ", " +
           node("TransformToTex", "t", "\"input\": \"@x\""),
       "t", {1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6}},
  });
}

// The lists are where order and kind matter: the first element is the one subtracted from, and an
// element of the wrong kind counts as 0 but still counts in an average.
TEST(ArithmeticConditionAdapters, ValuesThroughTexprobe) {
  // Each piece already ends in a comma, so this text can stand directly in front of the node under
  // test.
  const std::string floats = floatTex("f10", 10) + floatTex("f3", 3) + floatTex("f2", 2) + floatTex("f1", 1);
  // The lists are optional, but a text given here must begin with a comma.
  auto pma = [](int op, const std::string& lists) {
    return node("TexPlusMinusAverage", "p", "\"operation\": " + std::to_string(op) + lists);
  };
  const std::string tenThreeTwo = ", \"input1D\": [\"@f10\", \"@f3\", \"@f2\"]";
  // No alpha input is given, so each colour has alpha 1. That makes the alpha of a sum count the
  // colours: 2 for both, and 1 after averaging.
  const std::string colours = node("TexColorAndAlpha", "ca", "\"color_input\": " + c4(0.2, 0.4, 0.6)) + ", " +
                              node("TexColorAndAlpha", "cb", "\"color_input\": " + c4(0.4, 0.2, 1)) + ", ";
  // Terms and colours left out fall back to the node's own: the rows with nothing connected expect
  // black for true and white for false.
  auto condition = [](int op, const std::string& terms) {
    return node("TexCondition2", "c", "\"operation\": " + std::to_string(op) + terms);
  };
  // The terms differ by about 5e-7, less than the tolerance, so they must count as equal in all
  // six comparisons. The number stands in the text by hand because the six decimals of
  // std::to_string could not hold it.
  const std::string close = ", \"first_term\": 1, \"second_term\": 1.0000005, \"color_if_true\": " + c4(0.1, 0.2, 0.3) +
                            ", \"color_if_false\": " + c4(0.9, 0.8, 0.7);
  // The two colours differ in each channel but the alpha, so a row shows plainly which branch was
  // taken.
  const std::vector<double> yes = {0.1, 0.2, 0.3, 1}, no = {0.9, 0.8, 0.7, 1};
  // The first term is left at its default, so the difference is the tolerance itself. Both the
  // equal and the unequal test are expected to be false there, hence white in both rows: neither
  // comparison takes in its limit.
  const std::string atTolerance = ", \"second_term\": 1e-6";
  // The sums by hand: 10 + 3 + 2 = 15, and (1 + 2 + 0) / 3 = 1 with the colour texture counted as
  // 0. The two colours add to (0.6, 0.6, 1.6, 2) and average to (0.3, 0.3, 0.8, 1). An empty list
  // gives 0 in the alpha too, also when averaging, where the number of elements is 0. The adapter
  // rows at the end include a colour texture passed as a generator, which must answer like no
  // generator at all: opaque black.
  runMayaProbeTable({
      {"subtract from first: 10 - (3 + 2)", floats + pma(2, tenThreeTwo), "p::output1D", {5}},
      {"sum", floats + pma(1, tenThreeTwo), "p::output1D", {15}},
      {"no operation: the first", floats + pma(0, tenThreeTwo), "p::output1D", {10}},
      {"operation 4: 0", floats + pma(4, tenThreeTwo), "p::output1D", {0}},
      {"average over 1, 2 and a colour texture counted as 0",
       floats + colours + pma(3, ", \"input1D\": [\"@f1\", \"@f2\", \"@ca\"]"), "p::output1D", {1}},
      {"empty lists: 0", pma(1, ""), "p::output1D", {0}},
      {"empty colour lists: transparent black", pma(1, ""), "p::output2D", {0, 0, 0, 0}},
      {"empty colour lists on output3D", pma(3, ""), "p::output3D", {0, 0, 0, 0}},
      {"sum of two colours: alpha 2", colours + pma(1, ", \"input3D\": [\"@ca\", \"@cb\"]"), "p::output3D",
       {0.6, 0.6, 1.6, 2}},
      {"average of two colours: alpha 1", colours + pma(3, ", \"input2D\": [\"@ca\", \"@cb\"]"), "p::output2D",
       {0.3, 0.3, 0.8, 1}},
      {"a float texture in a colour list counts as 0", floats + colours + pma(1, ", \"input2D\": [\"@ca\", \"@f1\"]"),
       "p::output2D", {0.2, 0.4, 0.6, 1}},
      {"condition, nothing connected, equal: the true colour", condition(0, ""), "c", {0, 0, 0, 1}},
      {"condition, nothing connected, not equal: the false colour", condition(1, ""), "c", {1, 1, 1, 1}},
      {"condition, operation 6: always false", condition(6, ", \"color_if_false\": " + c4(0.5, 0.5, 0.5, 0.5)), "c",
       {0.5, 0.5, 0.5, 0.5}},
      {"1 equals 1.0000005", condition(0, close), "c", yes},
      {"1 is not unequal to 1.0000005", condition(1, close), "c", no},
      {"1 is not greater than 1.0000005", condition(2, close), "c", no},
      {"1 is greater than or equal to 1.0000005", condition(3, close), "c", yes},
      {"1 is not less than 1.0000005", condition(4, close), "c", no},
      {"1 is less than or equal to 1.0000005", condition(5, close), "c", yes},
      {"a difference of the tolerance is not equal", condition(0, atTolerance), "c", {1, 1, 1, 1}},
      {"a difference of the tolerance is not unequal", condition(1, atTolerance), "c", {1, 1, 1, 1}},
      {"2 is greater than 1", condition(2, ", \"first_term\": 2, \"second_term\": 1"), "c", {0, 0, 0, 1}},
      {"float to texture with nothing bound", node("FloatToTex", "f"), "f", {0}},
      {"float to texture", node("FloatToTex", "f", "\"input\": 0.7"), "f", {0.7}},
      {"uvw to texture without a generator", node("TexUVWGenToTexture", "u"), "u", {0, 0, 0, 1}},
      {"uvw to texture: the generator's coordinates",
       node("TestWorldUVWGen", "g") + ", " + node("TexUVWGenToTexture", "u", "\"input\": \"@g\""), "u",
       {0.5, 0.5, 0, 1}},
      {"uvw to texture: a colour texture is no generator",
       node("TestCommonTexture", "t") + ", " + node("TexUVWGenToTexture", "u", "\"input\": \"@t\""), "u",
       {0, 0, 0, 1}},
  });
}

}  // namespace
