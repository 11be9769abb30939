/*
 * Drives the bake through the render's callbacks and writes its results. renderBegin prepares the
 * sample directions and their basis values, frameBegin bakes and writes the files, frameEnd drops
 * the frame's objects, and renderEnd frees the tables. A failure is reported through the progress
 * callback and sets its abort flag, which frameBegin and writeOutputs test before they work.
 */
#include "sh/plugins/ShExporter.h"

#include "framework/base/TeskPlugin.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "sh/ShExport.h"
#include "sh/ShFile.h"
#include "sh/ShFileNames.h"
#include "sh/ShSampleDirections.h"

namespace TUtils {

void ShExporter::renderBegin(TeskRenderer* r) {
  renderer = r;
  progress = r ? r->getSequenceData().progress : nullptr;
  pointsEvaluated = 0;
  raysTraced = 0;
  objectsWithRecords = 0;
  directions.setCount(0);
  // Emptied first, so that when the directions cannot be made the basis stays empty and frameBegin
  // skips the bake, even without a progress callback to carry the abort.
  basis.freeMem();
  // A subdivs of 0 or less succeeds with no directions, so the count is tested before the first
  // element is taken and before the division below.
  if (!makeSampleDirections(subdivs, false, directions) || directions.count() == 0 ||
      !basis.evaluate(&directions[0], directions.count(), maxBand)) {
    fail("the sample directions for subdivs " + std::to_string(subdivs) + " and bands " +
         std::to_string(maxBand + 1) + " cannot be made");
    return;
  }
  // The solid angle of one sample, 4 pi / N, divided by pi: subdivs 16 gives N = 256 and a scale
  // of 0.015625.
  scale = 4.0f / float(directions.count());
  if (!objectSpace) return;
  // The rays go along the directions turned by the node's transform, while
  // their basis values stay those of the unturned ones: the coefficients come
  // out in the node's object space.
  Matrix m = Matrix::identity();
  auto* tesk = node ? static_cast<TeskPluginInterface*>(node->getInterface(EXT_TESK_PLUGIN)) : nullptr;
  if (TeskPluginParameter* t = tesk ? tesk->getParameter("transform") : nullptr) m = t->getTransform(0, 0.0).m;
  // Normalised again because the transform may scale.
  for (int d = 0; d < directions.count(); d++) directions[d] = normalize(m * directions[d]);
}

void ShExporter::renderEnd(TeskRenderer*) {
  directions.freeMem();
  basis.freeMem();
  scratch.clear();
  scratch.shrink_to_fit();
  renderer = nullptr;
}

void ShExporter::frameBegin(TeskFrameData& frame) {
  frameTime = frame.t;
  frameNumber = frame.frameNumber;
  if (!renderer || basis.isEmpty() || aborted()) return;
  bake();
  writeOutputs();
}

void ShExporter::frameEnd(TeskFrameData&) {
  // target indexes objects, so both are reset together.
  objects.clear();
  target = -1;
}

bool ShExporter::aborted() const { return progress && progress->getAbort(); }

void ShExporter::fail(const std::string& text) {
  if (!progress) return;
  progress->error("plugin \"%s\": %s\n", pluginName.c_str(), text.c_str());
  progress->setAbort(1);
}

// Call once per bake: the interreflected step adds the occlusion into the objects in place, and a
// second call would add it twice. The first file that fails ends the output.
void ShExporter::writeOutputs() {
  if (aborted() || objects.empty()) return;
  CharString base(fileName.ptr() ? fileName.ptr() : "");
  if (animOn) appendFrameNumber(base, frameNumber);
  const std::string path = base.ptr() ? base.ptr() : "";
  const bool oneObject = shModeIsOneObject(mode), interreflected = shModeIsInterreflected(mode);
  // Pointers into objects, which must not grow or shrink while this list is in use.
  std::vector<ShObject*> written;
  if (oneObject) {
    if (target >= 0) written.push_back(&objects[size_t(target)]);
  } else {
    for (ShObject& o : objects) written.push_back(&o);
  }
  // The interreflected files carry the occlusion in every channel, plus what the bounces brought.
  if (interreflected)
    for (ShObject* o : written)
      for (size_t v = 0; v < o->occlusion.size(); v++)
        for (int c = 0; c < 3; c++) o->interreflected[v * 3 + size_t(c)] += o->occlusion[v];
  auto values = [&](ShObject& o) { return interreflected ? o.interreflected.data() : o.occlusion.data(); };
  ShFileHeader header = makeShFileHeader(mode, perNormal != 0, objectSpace != 0 && oneObject, maxBand + 1, subdivs,
                                         interreflected ? bounces : 0);
  header.numObjects = int(written.size());
  std::string failure;
  if (fileFormat == 0 || fileFormat == 2) {
    std::vector<ShXmlObject> xml;
    for (ShObject* o : written) xml.push_back(ShXmlObject{o->name, o->numPoints, values(*o)});
    if (!writeShXml((path + ".xml").c_str(), header, xml.data(), int(xml.size()), failure)) return fail(failure);
  }
  if (fileFormat == 1 || fileFormat == 2) {
    ShFile file;
    file.header = header;
    // A one-object file gets node id -1 and no forest; the other modes pass both.
    for (ShObject* o : written) file.addObject(oneObject ? -1 : o->nodeId, o->numPoints, values(*o), oneObject ? nullptr : &o->forest);
    if (file.write((path + ".trsh").c_str(), failure) != 0) return fail(failure);
  }
  if (saveObj) writeObj(path);
}

// Writes all the objects, also in the one-object modes, where the coefficient files hold just the
// target.
void ShExporter::writeObj(const std::string& base) {
  std::vector<ShObjObject> meshes;
  for (const ShObject& o : objects)
    meshes.push_back(ShObjObject{o.name, o.vertices.data(), int(o.vertices.size()), o.normals.data(),
                                 int(o.normals.size()), o.faces.data(), o.faceNormals.data(), o.numFaces(), 3});
  std::string failure;
  if (!writeShObj((base + ".obj").c_str(), meshes.data(), int(meshes.size()), failure)) fail(failure);
}

}  // namespace TUtils
