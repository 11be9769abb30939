// The fuzz target's seeds are sound shaders: each image decodes to a record
// that passes verification and the structure check, encodes back to the same
// bytes, and runs to its expected end on the built library.
#include "glsl/shadervm/fuzz/FuzzSeeds.h"
#include "glsl/shadervm/fuzz/FuzzShaderImage.h"
#include "glsl/shadervm/tests/MachineFixture.h"

#include <map>

namespace shadervm_test {
namespace {

using FuzzSeeds = MachineTest;

TEST_F(FuzzSeeds, SeedsAreSoundShaders) {
  const std::map<std::string, int> expected = {{"ones", 0}, {"calls", 0}, {"structs", 0}, {"natives", 0}, {"stops", 18},
                                              {"values", 0}, {"access", 0}, {"host", 0}};
  const auto seeds = fuzzSeedImages();
  ASSERT_EQ(seeds.size(), expected.size());
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    std::unique_ptr<FuzzShaderImage> image = FuzzShaderImage::decode(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(FuzzShaderImage::encode(*image->shader(), image->extent()), bytes);
    EXPECT_EQ(vm.verify(image->shader()), 0);
    StructureCheckResult check;
    EXPECT_TRUE(vmShaderStructureCheck(image->shader(), image->extent(), &check)) << check.reason;
    capture = RunCapture{};
    startup.userData = &capture;
    EXPECT_EQ(vm.execute(machine, image->shader(), &startup), expected.at(name));
    // Unbind before the record goes.
    BytecodeWriter w;
    w.beginFunction({});
    w.op(kOpHalt);
    w.endFunction();
    EXPECT_EQ(run(w.build()), 18);
  }
  // A cut image decodes to nothing.
  EXPECT_FALSE(FuzzShaderImage::decode(seeds[0].second.data(), seeds[0].second.size() - 1));
}

}  // namespace
}  // namespace shadervm_test
