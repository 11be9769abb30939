/*
 * Drives the shader engine directly, comparing the colour of single shaded points with values
 * worked out by hand. The usual path is to compile source or load an archive, create the machines,
 * bind uniforms by address, shade the context rc and compare the RGBA result. The engine, renderer
 * and rc belong to the fixture, which googletest builds afresh for each test, but inside a test
 * they keep their state from one table row to the next. Order matters: maxRayDepth is set before
 * createMachines, and a uniform is bound once the shader that declares it is loaded.
 */
#include "glsl/host/engine/tests/EngineFixture.h"

#include <cmath>
#include <limits>

namespace glslengine_test {

namespace {

const char* const kUniformColour = "uniform vec4 c; void main() { gl_FragColor = c; }";

// Takes over the report: the text is copied out before release, so e must not be used afterwards.
// A null report, which is how a load signals success, gives "".
std::string message(ErrorReport* e) {
  std::string text = e ? e->message : "";
  if (e) e->release();
  return text;
}

}  // namespace

TEST_F(EngineFixture, CompileAndLoadFailures) {
  // The two byte strings fail at different stages: garbage has the wrong first bytes, while
  // corrupt starts with the expected "TPFR" and fails on what follows.
  const std::string garbage = "not an archive at all", corrupt = std::string("TPFR") + std::string(40, '\x7f');
  const struct {
    const char* label;
    std::function<ErrorReport*()> load;
    std::string expected;  // the whole message, or its start for a front-end log
    bool whole;
    bool compiler;         // a front-end compiler object was made
  } cases[] = {
      {"null source", [&] { return engine.compileSource(nullptr); }, "Shader source not specified", true, false},
      {"empty source", [&] { return engine.compileSource(""); }, "Shader source not specified", true, false},
      {"null archive", [&] { return engine.loadArchive(nullptr, 0); }, "Shader empty", true, false},
      {"empty archive", [&] { return engine.loadArchive(garbage.data(), 0); }, "Shader empty", true, false},
      {"wrong magic", [&] { return engine.loadArchive(garbage.data(), garbage.size()); }, "Invalid shader format", true,
       true},
      {"damaged archive", [&] { return engine.loadArchive(corrupt.data(), corrupt.size()); }, "Corrupt shader", true,
       true},
      // The log is the message as it stands: its "% d" (glslang spaces the tokens) is no format.
      {"log with %d", [&] { return engine.compileSource("#error width %d\nvoid main() {}\n"); }, "ERROR: ", false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Every row starts from a shader that loaded, so the checks below show that a failed load also
    // drops the previous shader instead of leaving it usable.
    ASSERT_EQ(message(engine.compileSource(kUniformColour)), "");
    ASSERT_TRUE(engine.isReady());
    ErrorReport* e = c.load();
    ASSERT_NE(e, nullptr);
    // The code and context have to be read here, because message() releases the report.
    EXPECT_EQ(e->code, -1);
    EXPECT_EQ(e->context, nullptr);
    const std::string text = message(e);
    if (c.whole) EXPECT_EQ(text, c.expected);
    else EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
    if (std::string(c.label) == "log with %d") EXPECT_NE(text.find("width % d"), std::string::npos) << text;
    EXPECT_FALSE(engine.isReady());
    // Null or empty input leaves no front end at all; input that got as far as being examined
    // leaves one behind, even though its load failed.
    EXPECT_EQ(engine.frontEnd != nullptr, c.compiler);
    EXPECT_EQ(engine.getShader().functions, nullptr);
  }
}

TEST_F(EngineFixture, LoadsArchivesAndFindsTheSpecialUniforms) {
  // Builds a real archive in memory with the front end itself, so the test needs no stored binary
  // file.
  glslfront::ShHandle h = glslfront::ShConstructCompiler(glslfront::kShFragmentShader, 0);
  const char* src = "uniform float incident_ior; uniform float animation_time;\n"
                    "void main() { gl_FragColor = vec4(incident_ior, animation_time, 0.0, 1.0); }";
  ASSERT_TRUE(glslfront::ShSyncCompile(h, &src, 1, 1, nullptr, 0));
  glslfront::ShArchive* archive = nullptr;
  ASSERT_EQ(glslfront::ShExStoreShader(h, &archive), 0);
  const void* data = nullptr;
  uint32_t size = 0;
  glslfront::ShExGetArchiveData(archive, &data, &size);
  // The archive is freed only after the load, since data and size were obtained from it. The point
  // shaded at the end runs after that, so the engine must not depend on the archive's memory.
  EXPECT_EQ(message(engine.loadArchive(data, size)), "");
  glslfront::ShExFreeArchive(archive);
  glslfront::ShDestruct(h);
  EXPECT_TRUE(engine.isReady());
  // The source declares no refracted_ior, so its id stays -1, while the two declared uniforms get
  // ids from 0 up.
  EXPECT_EQ(engine.refractedIorId, -1);
  EXPECT_GE(engine.incidentIorId, 0);
  EXPECT_GE(engine.animationTimeId, 0);
  EXPECT_EQ(engine.shaderKind, 1);

  engine.maxRayDepth = 0;
  engine.createMachines(&renderer);
  engine.incidentIor = 1.5f, engine.animationTime = 0.25f;
  // The map holds addresses, so the shader reads the engine's own members: 1.5 arrives in red and
  // 0.25 in green.
  engine.uniformMap.insertOrAssign(engine.incidentIorId, &engine.incidentIor);
  engine.uniformMap.insertOrAssign(engine.animationTimeId, &engine.animationTime);
  expectNear(shade(rc), {1.5f, 0.25f, 0, 1});
}

TEST_F(EngineFixture, ShadesUpToTheMaximumDepth) {
  // A pool holds one machine per depth from 0 to the maximum, so a maximum of 1 gives a count of
  // 2. Depths 0 and 1 shade and show their depth in red; depth 2 has no machine and gives black
  // with alpha 1.
  compile("void main() { gl_FragColor = vec4(float(tr_TotalRayDepth), 0.5, 0.25, 1.0); }", 1);
  EXPECT_EQ(engine.getThreadCount(), 2);
  EXPECT_EQ(engine.getPool(1)->count, 2);
  const struct {
    int depth;
    RGBA expected;
  } cases[] = {{0, {0, 0.5f, 0.25f, 1}}, {1, {1, 0.5f, 0.25f, 1}}, {2, {0, 0, 0, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    rc.rayDepth = c.depth;
    expectNear(shade(rc), c.expected);
  }
  rc.threadIndex = 2;  // no pool: the output stays as it was
  EXPECT_EQ(shade(rc)[0], -7);

  // Without machines every point keeps the reset result.
  engine.releaseMachines();
  // A maximum of -1 makes the count 0, which leaves a pool with no machine array.
  engine.maxRayDepth = -1;
  engine.createMachines(&renderer);
  EXPECT_EQ(engine.getPool(0)->count, 0);
  EXPECT_EQ(engine.getPool(0)->machines, nullptr);
  rc.threadIndex = 0, rc.rayDepth = 0;
  expectNear(shade(rc), {0, 0, 0, 1});
}

TEST_F(EngineFixture, AlphaAndColourClamping) {
  compile(kUniformColour);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Alpha is brought into 0..1 whether or not clamping is on, and a NaN alpha becomes 0. The clamp
  // flag decides only about the colour: with it 2 becomes 1 and -1 or NaN becomes 0, without it 2
  // and -1 pass through.
  const struct {
    const char* label;
    RGBA colour;
    bool clamp;
    RGBA expected;
  } cases[] = {
      {"alpha above 1", {0.5f, 0.5f, 0.5f, 1.5f}, false, {0.5f, 0.5f, 0.5f, 1}},
      {"negative alpha", {0.5f, 0.5f, 0.5f, -0.2f}, false, {0.5f, 0.5f, 0.5f, 0}},
      {"NaN alpha", {0.5f, 0.5f, 0.5f, nan}, false, {0.5f, 0.5f, 0.5f, 0}},
      {"clamped", {2, -1, 0.5f, 1}, true, {1, 0, 0.5f, 1}},
      {"clamped NaN", {nan, 3, 0.5f, 1}, true, {0, 1, 0.5f, 1}},
      {"unclamped", {2, -1, 0.5f, 1}, false, {2, -1, 0.5f, 1}},
  };
  RGBA value{};
  // Bound once by address; assigning to value in the loop changes what the shader reads next.
  bind("c", value.data());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    value = c.colour;
    engine.clampColour = c.clamp;
    expectNear(shade(rc), c.expected);
  }
}

TEST_F(EngineFixture, TheMaterialRoadWritesColourTimesAlphaAndTransparency) {
  compile(kUniformColour);
  RGBA value{1, 0.5f, 0, 0.25f};
  bind("c", value.data());
  // The host context receives the colour times alpha: with alpha 0.25, red 1 gives 0.25 and green
  // 0.5 gives 0.125, and the transparency is 1 - 0.25 = 0.75. These fractions are exact in binary,
  // so the checks need no tolerance.
  TeskShadeContext host(rc, nullptr, 0);
  engine.resetResult(rc);
  engine.shade(rc, nullptr, &host);
  engine.applyToShadeContext(rc, &host);
  EXPECT_EQ(host.out.c.r, 0.25f);
  EXPECT_EQ(host.out.c.g, 0.125f);
  EXPECT_EQ(host.out.c.b, 0.0f);
  EXPECT_EQ(host.out.t.r, 0.75f);
  EXPECT_EQ(rc.mtlresult.transparency, Color(0.75f));
  EXPECT_EQ(rc.mtlresult.alpha, Color(0.25f));
  EXPECT_EQ(rc.mtlresult.alphaTransparency, Color(0.75f));
}

TEST_F(EngineFixture, AFailedRunDoesNotKeepThePreviousPoint) {
  compile("uniform float a; void main() { if (a < 0.0) discard; gl_FragColor = vec4(1.0, 1.0, 1.0, a); }");
  float a = 0.25f;
  bind("a", &a);
  engine.shade(rc, nullptr);  // no reset between the points
  RGBA out{};
  engine.getResult(rc, out.data());
  expectNear(out, {1, 1, 1, 0.25f});
  // A negative value makes the shader discard. The result must then be black with alpha 1, not the
  // white with alpha 0.25 of the point before.
  a = -1;
  engine.shade(rc, nullptr);
  engine.getResult(rc, out.data());
  expectNear(out, {0, 0, 0, 1});
}

TEST_F(EngineFixture, ATracedRayShadesOnTheNextMachine) {
  // g is set before the trace and read after it: a nested run on the same
  // machine would have left 11 in it.
  compile(R"(
    float g;
    void main() {
      g = float(tr_TotalRayDepth) + 10.0;
      vec4 r = vec4(0.0);
      if (tr_TotalRayDepth == 0) r = tr_trace(13, vec3(0.0, 0.0, 1.0));
      gl_FragColor = vec4(g, r.r, r.g, 1.0);
    })");
  shadeTracedRays();
  // The outer run sets g to 10 and traces; the nested run at depth 1 sets its own g to 11 and
  // returns it in red. Red 10 therefore shows that the outer g survived, and green 11 that the
  // nested run took place. Only depth 0 traces, hence a single spawn.
  expectNear(shade(rc), {10, 11, 0, 1});
  ASSERT_EQ(spawns.size(), 1u);
  EXPECT_EQ(spawns[0].depth, 1);
}

TEST_F(EngineFixture, BuiltInVariables) {
  TeskFrameData& frame = renderer.getFrameData();
  frame.output.imgWidth = 10, frame.output.imgHeight = 10;
  rc.imageX = 3.5, rc.imageY = 4.25;
  const struct {
    const char* label;
    const char* body;  // sets gl_FragColor
    float near, far;
    RGBA expected;
  } cases[] = {
      {"fragment depth", "gl_FragColor = gl_FragCoord;", 0, 100, {3.5f, 4.25f, 0.1f, 1}},
      {"depth range", "gl_FragColor = vec4(gl_DepthRange.near, gl_DepthRange.far, gl_DepthRange.diff, 1.0);", 0.1f,
       100, {0.1f, 100, 99.9f, 1}},
      // near 0 is taken as 1e-6: plane 4 is (0, 0, -S, -near S), S = 100.
      {"frustum at near 0", "gl_FragColor = vec4(gl_ClipPlane[4].z, gl_ClipPlane[4].w * 1e4, 0.0, 1.0);", 0, 100,
       {-100, -1, 0, 1}},
      {"front facing", "gl_FragColor = vec4(gl_FrontFacing ? 1.0 : 0.0, gl_Color.r, 0.0, 1.0);", 0, 100, {1, 1, 0, 1}},
      {"ray direction and origin", "gl_FragColor = vec4(tr_Direction.z, tr_Origin.x, 0.0, 1.0);", 0, 100,
       {-1, 2, 0, 1}},
      // No physical camera: the focal length is 40; a region of 6 x 4 at (1, 2) leaves margins 3 and 4.
      {"frame data",
       "gl_FragColor = vec4(float(tr_FrameData.imageResolution.x), tr_FrameData.focalLength, "
       "float(tr_FrameData.regionMargin.y * 10 + tr_FrameData.regionMargin.w), 1.0);",
       0, 100, {10, 40, 34, 1}},
  };
  rc.rayOrigin = TracePoint(2, 0, 0);
  // The margins checked in the last row come from here: 10 - 1 - 6 = 3 on the right and 10 - 2 - 4
  // = 4 at the bottom, packed by the shader into one channel as 3 * 10 + 4 = 34.
  frame.output.bitmapWidth = frame.output.bitmapHeight = 10;
  frame.output.bitmapRegionLeft = 1, frame.output.bitmapRegionWidth = 6;
  frame.output.bitmapRegionTop = 2, frame.output.bitmapRegionHeight = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    frame.cameraView.clipNear = c.near, frame.cameraView.clipFar = c.far;
    // The machines of the previous row's shader go before another shader is compiled into the same
    // engine.
    engine.releaseMachines();
    compile(std::string("void main() { ") + c.body + " }");
    expectNear(shade(rc), c.expected, 1e-5f);
  }
}

TEST_F(EngineFixture, CameraSpace) {
  // The camera at (0, 0, 5) turned a quarter about z: camera x is world y.
  TeskFrameData& frame = renderer.getFrameData();
  const Matrix r(Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1));
  frame.camToWorld = TraceTransform(r, TracePoint(0, 0, 5));
  // The inverse of camToWorld: the transpose undoes the rotation, and as a turn about z leaves the
  // z axis alone, the offset is simply negated.
  frame.worldToCam = TraceTransform(r.transposed(), TracePoint(0, 0, -5));
  // Relative to the camera this origin is (0, 1, 0), one unit along world y, which is camera x, so
  // the shader sees (1, 0, 0).
  rc.rayOrigin = TracePoint(0, 1, 5);
  compile("void main() { gl_FragColor = vec4(tr_Origin, tr_CameraToWorld[3].z); }");
  expectNear(shade(rc), {1, 0, 0, 1});  // alpha clamped from 5
  for (int i = 0; i < 9; ++i) EXPECT_EQ(engine.normalMatrix[i], (&r[0].x)[i]);  // a rotation is its own
}

}  // namespace glslengine_test
