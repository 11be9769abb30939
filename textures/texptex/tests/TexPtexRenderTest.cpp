// TexPtex through tesk-render: every pixel shows the reader's own value at
// the face and (u, v) its centre ray hits, filtered over the pixel's
// footprint on the face (both worked out from the camera), on
// the wave plane's 3 x 3 grid (from an OBJ file, as the mesh gets it) and on
// a quad split along either diagonal; files that cannot be used warn once
// and show white while the rest renders.
#include "textures/texptex/tests/TexPtexRenderSupport.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace texptextest;

namespace {

// The files come from the test data folder, so tests using this start with TESK_REQUIRE_TEST_DATA.
std::string dataFile(const char* name) { return std::string(TESK_DATA_DIR) + "/ptex/" + name; }

// A TexPtex shown on a mesh: the texture's and the mesh's parameters.
std::string shownMesh(const std::string& name, const std::string& texParams, const std::string& meshSource) {
  // Four plug-ins linked by "@" names: the node shows the mesh with the material, whose colour is
  // the texture. meshSource stands beside "params" in both the texture and the mesh, so both get
  // the same geometry. It therefore can't itself be a "params" entry, which is why the tests with
  // explicit lists write their scenes out in full.
  return "{\"type\": \"TexPtex\", \"name\": \"" + name + "Tex\", " + meshSource + ", \"params\": {" + texParams +
         "}}, {\"type\": \"TestBSDFMtl\", \"name\": \"" + name + "Mtl\", \"params\": {\"bsdf\": \"light\", \"color\": \"@" +
         name + "Tex\"}}, {\"type\": \"GeomStaticMesh\", \"name\": \"" + name + "Mesh\", " + meshSource +
         "}, {\"type\": \"Node\", \"name\": \"" + name + "\", \"params\": {\"geometry\": \"@" + name +
         "Mesh\", \"material\": \"@" + name + "Mtl\"}}";
}

// Renders the grid once per filter and compares each pixel with a separately opened reader. Along
// the way it records the largest step between horizontal neighbours, apart for pairs inside one
// face and pairs on two faces, to catch a face that is turned or swapped.
TEST(TexPtexRender, TheWaveGridShowsTheReadersValueAtEveryHit) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const std::string obj = writeGridObj(dir);
  const std::string file = dataFile("dispplane-wave_lo-pPlane1.ptx");
  TopView view;
  // One pixel's movement on the ground. The quads have unit size, so it is also the movement in u
  // or v.
  const float step = float(view.pixelStep());
  for (int filter : {1, 2}) {
    SCOPED_TRACE(filter == 1 ? "bilinear" : "box");
    Image image;
    std::string errors;
    const std::string tex = "\"ptex_file\": \"" + file + "\", \"filter_type\": " + std::to_string(filter);
    ASSERT_TRUE(renderView(dir, "wave" + std::to_string(filter), view, shownMesh("wave", tex, "\"obj\": \"" + obj + "\""),
                           1, image, errors))
        << errors;
    ReaderEval reader(file, filter);
    ASSERT_TRUE(reader.ok());
    double worst = 0, jumpAcross = 0, jumpWithin = 0;
    for (int y = 0; y < view.height; y++)
      for (int x = 0; x < view.width; x++) {
        double px, py;
        view.groundPoint(x, y, px, py);
        // A ground point (1.7, 2.3) gives c = 1 and r = 2, thus face 7 with u = 0.7 and v = 0.3.
        // The view stays within about 0.2 to 2.8, and the clamp keeps the index valid if the
        // camera is changed.
        const int c = std::clamp(int(std::floor(px)), 0, 2), r = std::clamp(int(std::floor(py)), 0, 2);
        float expected;
        // The footprint is du/dx = step and dv/dy = -step: one pixel to the right raises u, one
        // pixel down lowers v.
        reader.eval(r * 3 + c, float(px - c), float(py - r), &expected, 1, step, 0, 0, -step);
        const float* p = image.pixel(x, y);
        // One expected value serves all three colour channels, because a one-channel file shows as
        // grey.
        for (int k = 0; k < 3; k++) worst = std::max(worst, std::fabs(double(p[k]) - expected));
        // The first column has no left neighbour. The red channel is enough for the jumps, as the
        // loop above already ties the three channels to one value.
        if (x > 0) {
          double qx, qy;
          view.groundPoint(x - 1, y, qx, qy);
          // The pair counts as crossing an edge when the whole part of x differs, for example from
          // 0.98 to 1.03.
          const double jump = std::fabs(double(p[0]) - image.pixel(x - 1, y)[0]);
          (std::floor(qx) != std::floor(px) ? jumpAcross : jumpWithin) = std::max(
              std::floor(qx) != std::floor(px) ? jumpAcross : jumpWithin, jump);
        }
      }
    // Loose enough for float rounding in the hit position and the image, but far below the error
    // of a wrong face or a turned (u, v).
    EXPECT_LT(worst, 1e-4);
    // Continuous across the faces: a step over an edge is no larger than the steps inside the faces.
    EXPECT_LE(jumpAcross, 1.5 * jumpWithin + 1e-3) << jumpAcross << " " << jumpWithin;
    // A constant image would pass the continuity check with both jumps at 0, so some variation is
    // required.
    EXPECT_GT(jumpWithin, 0.0) << "the wave varies";
  }
}

// The unit quad with the given triangles, as parameters.
std::string unitQuad(const char* faces) {
  // Opens the "params" object and leaves it open: the caller's "}}" closes it and the plug-in
  // around it.
  return std::string("\"params\": {\"vertices\": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], \"faces\": [") + faces +
         "]";
}

std::string quadLists(const char* faces) {
  // Has no braces of its own, as it is spliced into a texture's "params". origFaces holds the
  // undivided quad with its degree 4, while faces holds the two render triangles that must be
  // traced back to it.
  return std::string("\"vertices\": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], \"origFaces\": [0, 1, 2, 3], "
                     "\"origFacesDegree\": [4], \"faces\": [") +
         faces + "]";
}

// The view of the unit quad that fills the image with it.
TopView unitQuadView() {
  // At distance 2 a 26 degree field of view spans about 0.92, so the pixel centres run from about
  // 0.05 to 0.95. All of them hit the quad, and the comparison needs no test for edges or
  // background.
  TopView view;
  view.cx = view.cy = 0.5f;
  view.distance = 2;
  view.fov = 26;
  view.width = view.height = 32;
  return view;
}

// The largest difference between the image of the unit quad and the
// reader's value of face 0 at each pixel's (u, v) over its footprint (a
// one-channel file shows grey).
double worstOnTheUnitQuad(const Image& image, const TopView& view, const ReaderEval& reader) {
  const float step = float(view.pixelStep());
  // Bounded by 3, the size of expected below; a fourth channel in the file is not compared.
  const int channels = std::min(reader.numChannels(), 3);
  double worst = 0;
  for (int y = 0; y < view.height; y++)
    for (int x = 0; x < view.width; x++) {
      double px, py;
      view.groundPoint(x, y, px, py);
      float expected[3];
      // The quad is face 0 and covers [0, 1] in x and y, so the ground point is (u, v) without any
      // shift.
      reader.eval(0, float(px), float(py), expected, channels, step, 0, 0, -step);
      for (int k = 0; k < 3; k++)
        worst = std::max(worst, std::fabs(double(image.pixel(x, y)[k]) - expected[channels == 1 ? 0 : k]));
    }
  return worst;
}

// The split is a choice of the render mesh and must not show in the texture. Triangle 0 of the
// first split has corners 0, 1, 2 and that of the second 0, 1, 3, so a mapping that assumed one
// diagonal would fail on the other.
TEST(TexPtexRender, AQuadSplitAlongEitherDiagonalGivesTheSameImage) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const std::string file = dataFile("tri-uv.ptx");
  const TopView view = unitQuadView();
  ReaderEval reader(file, 1);
  ASSERT_TRUE(reader.ok());
  // With three different channels a swapped colour order shows up too, which a grey file would
  // hide.
  ASSERT_EQ(reader.numChannels(), 3);
  Image images[2];
  // The first entry cuts from corner 0 to 2, the second from corner 1 to 3; both keep the
  // counter-clockwise order.
  const char* splits[2] = {"0, 1, 2, 0, 2, 3", "0, 1, 3, 1, 2, 3"};
  for (int s = 0; s < 2; s++) {
    SCOPED_TRACE(splits[s]);
    // color_space 0 is linear, so the file's values reach the image unconverted and can be
    // compared with the reader directly.
    const std::string tex = "\"ptex_file\": \"" + file + "\", \"filter_type\": 1, \"color_space\": 0, " + quadLists(splits[s]);
    // The texture's lists are in its params; the mesh gets its own.
    const std::string plugins =
        "{\"type\": \"TexPtex\", \"name\": \"uvTex\", \"params\": {" + tex +
        "}}, {\"type\": \"TestBSDFMtl\", \"name\": \"uvMtl\", \"params\": {\"bsdf\": \"light\", \"color\": \"@uvTex\"}}, "
        "{\"type\": \"GeomStaticMesh\", \"name\": \"uvMesh\", " + unitQuad(splits[s]) +
        "}}, {\"type\": \"Node\", \"name\": \"uv\", \"params\": {\"geometry\": \"@uvMesh\", \"material\": \"@uvMtl\"}}";
    std::string errors;
    ASSERT_TRUE(renderView(dir, "split" + std::to_string(s), view, plugins, 1, images[s], errors)) << errors;
    EXPECT_LT(worstOnTheUnitQuad(images[s], view, reader), 1e-4);
  }
  // Stricter than the two checks above: images that are each within 1e-4 of the reader could still
  // differ by 2e-4. It also covers alpha, which worstOnTheUnitQuad leaves out.
  double apart = 0;
  for (size_t i = 0; i < images[0].rgba.size(); i++) apart = std::max(apart, double(std::fabs(images[0].rgba[i] - images[1].rgba[i])));
  EXPECT_LT(apart, 1e-4);
}

// An image file list picks its file by the frame number of the frame, here
// SettingsCurrentFrame's: the list holds the wave file and tri-uv.ptx, one
// frame each, looping, and each frame shows its file's face 0 on the unit quad.
TEST(TexPtexRender, AnImageFileListShowsTheFileOfTheCurrentFrame) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const std::string files[2] = {dataFile("dispplane-wave_lo-pPlane1.ptx"), dataFile("tri-uv.ptx")};
  // One path per line, in the order in which the frames take them.
  const std::string list = dir.write("textures.ifl", files[0] + "\n" + files[1] + "\n");
  const TopView view = unitQuadView();
  // Frames 0 and 1 lie inside the list, 2 and 5 beyond its end. Looping over two entries takes 2
  // back to the wave file and 5 to tri-uv.ptx.
  for (int frame : {0, 1, 2, 5}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    // Opens the expected file directly, not through the list, so picking the wrong entry shows as
    // a difference.
    ReaderEval reader(files[frame % 2], 1);
    ASSERT_TRUE(reader.ok());
    const std::string plugins =
        "{\"type\": \"TexPtex\", \"name\": \"listTex\", \"params\": {\"ptex_file\": \"" + list +
        "\", \"filter_type\": 1, \"color_space\": 0, " + quadLists("0, 1, 2, 0, 2, 3") +
        "}}, {\"type\": \"TestBSDFMtl\", \"name\": \"listMtl\", \"params\": {\"bsdf\": \"light\", \"color\": "
        "\"@listTex\"}}, {\"type\": \"GeomStaticMesh\", \"name\": \"listMesh\", " + unitQuad("0, 1, 2, 0, 2, 3") +
        "}}, {\"type\": \"Node\", \"name\": \"listNode\", \"params\": {\"geometry\": \"@listMesh\", \"material\": "
        "\"@listMtl\"}}, {\"type\": \"SettingsCurrentFrame\", \"name\": \"frame\", \"params\": {\"current_frame\": " +
        std::to_string(frame) + "}}";
    Image image;
    std::string errors;
    ASSERT_TRUE(renderView(dir, "frame" + std::to_string(frame), view, plugins, 1, image, errors)) << errors;
    EXPECT_LT(worstOnTheUnitQuad(image, view, reader), 1e-4);
  }
}

// A triangle file: the triangle's corners 0, 1, 2 are (0, 0), (1, 0), (0, 1);
// reverse_vertices swaps the two edges.
TEST(TexPtexRender, ATriangleFileMapsTheTrianglesOwnCorners) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const std::string file = dataFile("tri-tri.ptx");
  // This view spans about 1.07 and so reaches slightly past the unit square; the pixel test below
  // leaves out what misses the triangle.
  TopView view;
  view.cx = view.cy = 0.5f;
  view.distance = 2;
  view.fov = 30;
  view.width = view.height = 32;
  const float step = float(view.pixelStep());
  ReaderEval reader(file, 1);
  ASSERT_TRUE(reader.ok());
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "forward");
    // Here the original face is itself a triangle, so render triangle 0 is face 0 and only the
    // order of its corners can go wrong.
    const std::string lists = "\"vertices\": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], \"origFaces\": [0, 1, 2], "
                              "\"origFacesDegree\": [3], \"faces\": [0, 1, 2]";
    const std::string plugins =
        "{\"type\": \"TexPtex\", \"name\": \"triTex\", \"params\": {\"ptex_file\": \"" + file +
        "\", \"filter_type\": 1, \"color_space\": 0, \"reverse_vertices\": " + (reversed ? "true" : "false") + ", " +
        lists + "}}, {\"type\": \"TestBSDFMtl\", \"name\": \"triMtl\", \"params\": {\"bsdf\": \"light\", \"color\": "
        "\"@triTex\"}}, {\"type\": \"GeomStaticMesh\", \"name\": \"triMesh\", \"params\": {\"vertices\": [[0, 0, 0], "
        "[1, 0, 0], [0, 1, 0]], \"faces\": [0, 1, 2]}}, {\"type\": \"Node\", \"name\": \"tri\", \"params\": "
        "{\"geometry\": \"@triMesh\", \"material\": \"@triMtl\"}}";
    Image image;
    std::string errors;
    ASSERT_TRUE(renderView(dir, reversed ? "reversed" : "forward", view, plugins, 1, image, errors)) << errors;
    int inside = 0;
    double worst = 0;
    for (int y = 0; y < view.height; y++)
      for (int x = 0; x < view.width; x++) {
        double px, py;
        view.groundPoint(x, y, px, py);
        // Keeps 0.01 away from the two legs and from the long side x + y = 1, where rounding could
        // decide between a hit and the background.
        if (px < 0.01 || py < 0.01 || px + py > 0.99) continue;
        float expected[3];
        // Swapping the edges swaps u and v, and the footprint with them: a pixel to the right now
        // raises v, and a pixel down lowers u. A hit at (0.2, 0.6) is looked up at u = 0.6, v =
        // 0.2.
        if (reversed) reader.eval(0, float(py), float(px), expected, 3, 0, step, -step, 0);
        else reader.eval(0, float(px), float(py), expected, 3, step, 0, 0, -step);
        for (int k = 0; k < 3; k++) worst = std::max(worst, std::fabs(double(image.pixel(x, y)[k]) - expected[k]));
        inside++;
      }
    // Guards against a pass with nothing compared: worst would stay 0 if the image held no usable
    // pixel.
    EXPECT_GT(inside, 100);
    EXPECT_LT(worst, 1e-4);
  }
}

// Puts an unusable texture and a good one in the same scene. The run must still succeed, the
// message must name the bad file, and the good quad must keep its values, so the failure stays
// within one plug-in.
TEST(TexPtexRender, AFileThatCannotBeUsedWarnsOnceAndShowsWhiteBesideTheRest) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const std::string good = dataFile("tri-uv.ptx");
  struct Case {
    const char* label;
    // The missing path is never written. The malformed file begins with the letters of a Ptex file
    // but ends long before a complete header, so it fails after opening and not at it.
    std::string file;
  } cases[] = {{"missing", dir.file("missing.ptx")}, {"malformed", dir.write("malformed.ptx", "Ptex\x01 and then nothing")}};
  // Spans about -0.24 to 2.44 in x, enough for both quads and the gap between them.
  TopView view;
  view.cx = 1.1f;
  view.cy = 0.5f;
  view.distance = 3;
  view.width = 48;
  view.height = 24;
  view.fov = 48;
  const float step = float(view.pixelStep());
  ReaderEval reader(good, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Left the bad file on [0, 1]^2, right the good one on [1.2, 2.2] x [0, 1].
    const std::string left = "\"ptex_file\": \"" + c.file + "\", \"filter_type\": 1, " + quadLists("0, 1, 2, 0, 2, 3");
    const std::string right =
        "\"ptex_file\": \"" + good + "\", \"filter_type\": 1, \"color_space\": 0, " +
        "\"vertices\": [[1.2, 0, 0], [2.2, 0, 0], [2.2, 1, 0], [1.2, 1, 0]], \"origFaces\": [0, 1, 2, 3], "
        "\"origFacesDegree\": [4], \"faces\": [0, 1, 2, 0, 2, 3]";
    const std::string plugins =
        "{\"type\": \"TexPtex\", \"name\": \"badTex\", \"params\": {" + left +
        "}}, {\"type\": \"TexPtex\", \"name\": \"goodTex\", \"params\": {" + right +
        "}}, {\"type\": \"TestBSDFMtl\", \"name\": \"badMtl\", \"params\": {\"bsdf\": \"light\", \"color\": \"@badTex\"}}, "
        "{\"type\": \"TestBSDFMtl\", \"name\": \"goodMtl\", \"params\": {\"bsdf\": \"light\", \"color\": \"@goodTex\"}}, "
        "{\"type\": \"GeomStaticMesh\", \"name\": \"badMesh\", " + unitQuad("0, 1, 2, 0, 2, 3") +
        "}}, {\"type\": \"GeomStaticMesh\", \"name\": \"goodMesh\", \"params\": {\"vertices\": [[1.2, 0, 0], [2.2, 0, 0], "
        "[2.2, 1, 0], [1.2, 1, 0]], \"faces\": [0, 1, 2, 0, 2, 3]}}, "
        "{\"type\": \"Node\", \"name\": \"bad\", \"params\": {\"geometry\": \"@badMesh\", \"material\": \"@badMtl\"}}, "
        "{\"type\": \"Node\", \"name\": \"goodNode\", \"params\": {\"geometry\": \"@goodMesh\", \"material\": \"@goodMtl\"}}";
    Image image;
    std::string errors;
    // Two render threads, so a warning issued by each thread would be counted twice below.
    ASSERT_TRUE(renderView(dir, std::string("bad-") + c.label, view, plugins, 2, image, errors)) << errors;
    // at moves one past each match, otherwise find would return the same place forever.
    size_t warnings = 0, at = 0;
    while ((at = errors.find("warning: ", at)) != std::string::npos) warnings++, at++;
    EXPECT_EQ(warnings, 1u) << errors;
    EXPECT_NE(errors.find(c.file), std::string::npos) << errors;
    int white = 0, textured = 0;
    for (int y = 0; y < view.height; y++)
      for (int x = 0; x < view.width; x++) {
        double px, py;
        view.groundPoint(x, y, px, py);
        const float* p = image.pixel(x, y);
        // Pixels clear of the quads' edges.
        if (py < 0.02 || py > 0.98) continue;
        if (px > 0.02 && px < 0.98) {
          // Compared exactly, not within a tolerance: the white is a fixed colour, not a filtered
          // value.
          EXPECT_EQ(p[0], 1.0f);
          EXPECT_EQ(p[2], 1.0f);
          white++;
        } else if (px > 1.22 && px < 2.18) {
          float expected[3];
          // The good quad starts at x = 1.2, so its u is px - 1.2; v needs no shift.
          reader.eval(0, float(px - 1.2), float(py), expected, 3, step, 0, 0, -step);
          EXPECT_NEAR(p[0], expected[0], 1e-4);
          textured++;
        }
      }
    // Both quads must really have been seen, since the checks in the loop say nothing about an
    // image that missed them.
    EXPECT_GT(white, 50);
    EXPECT_GT(textured, 50);
  }
}

}  // namespace
