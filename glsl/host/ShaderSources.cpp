/*
 * Turns a shader source into a compiled shader in the object's engine, answering null for success
 * or an error report that the caller must release. GLSL text and archives take a single step
 * through loadShaderBytes. MetaSL takes two: an opener fills the project, the node list and the
 * selected node, then compileMetaSLNode generates shader text from that node and can be repeated
 * for another node of the same project. After a successful compile the object collects its tweaks,
 * and rebuilds its blocks if `rebuild` is set.
 */
#include "glsl/host/ShaderSources.h"

#include "framework/base/MemoryDiagnostics.h"
#include "framework/base/RegularFile.h"
#include "framework/InterfaceHandle.h"
#include "glsl/host/MetaSLServices.h"
#include "glsl/host/MtlTweaks.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "metasl/backend/CompilerBackend.h"
#include "platform/host/rthost/ShaderGraphManager.h"
#include "platform/host/trender/TeskProgressCallback.h"
#include "platform/glslfront/ShaderLang.h"
#include "shading/brdflib/ErrorReport.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace MI::MSDK;
using TUtils::ErrorReport;

namespace {

constexpr int kErrorCode = -1;

ErrorReport* failure(const char* format, const char* arg = nullptr) {
  ErrorReport* holder = nullptr;
  TUtils::makeErrorReport(holder, nullptr, kErrorCode, format, arg);
  return holder;
}
// The text goes through "%s", so a percent sign in it is not read as a format.
ErrorReport* fail(const char* text) { return failure("%s", text); }

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The whole file, plus `extra` zero bytes; false with the reason in `why`
// when it is no regular file, is beyond the limit or does not read.
bool readShaderFile(const char* path, std::unique_ptr<char[]>& bytes, size_t& size, size_t extra, std::string& why) {
  std::string text;
  if (!TUtils::readRegularFile(path, glslfront::kMaxShaderFileBytes, "a shader", text, why)) return false;
  size = text.size();
  // The trailing () zeroes the array, so the extra byte of a GLSL source is already its
  // terminator. With nothrow a failed allocation becomes a message instead of an exception.
  bytes.reset(new (std::nothrow) char[size + extra]());
  if (!bytes) return why = "does not fit in memory", false;
  std::memcpy(bytes.get(), text.data(), size);
  return true;
}

template <class T>
T* queryMill(IMill* mill, int id) {
  // The cast is unchecked: `T` has to be the interface that `id` asks for. Null passes through for
  // the caller to test.
  return static_cast<T*>(mill->query(id));
}

// Steps 6 and 7 of opening a project: its end nodes, then the node chosen.
ErrorReport* selectNode(MtlTweaks& obj) {
  // This appends, so the openers empty `nodes` through closeMetaSLProject beforehand.
  collectEndNodes(obj.project.get(), obj.nodes, &obj);
  if (obj.nodes.count() == 0) return fail("No compilable MetaSL nodes found");
  // A stored index counts only during a restore and within range: index 2 with two nodes falls
  // back to 0.
  const bool keep = obj.restoring && obj.selectedNodeIndex >= 0 && obj.selectedNodeIndex < obj.nodes.count();
  if (!keep) obj.selectedNodeIndex = 0;
  obj.selectedNode = obj.nodes[obj.selectedNodeIndex];
  return nullptr;
}

// GLSL text (NUL-terminated) or an archive (its bytes) into the engine.
ErrorReport* loadShaderBytes(MtlTweaks& obj, const char* path, bool rebuild, bool archive) {
  obj.closeMetaSLProject();
  obj.engine().unload();
  obj.engine().shaderFile = path ? path : "";
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  std::string why = "cannot be opened (no file name)";
  // For a null path the read is skipped and the preset reason stands.
  if (!path || !readShaderFile(path, bytes, size, archive ? 0 : 1, why)) {
    const std::string named = std::string(path ? path : "") + ": " + why;
    return failure("Could not open %s", named.c_str());
  }
  ErrorReport* e = archive ? obj.engine().loadArchive(bytes.get(), size) : obj.engine().compileSource(bytes.get());
  if (e) return e;
  obj.collectShaderTweaks();
  if (rebuild) obj.rebuildTweakBlocks();
  return nullptr;
}

}  // namespace

ErrorReport* loadGLSLSourceFile(MtlTweaks& obj, const char* path, bool rebuild) {
  return loadShaderBytes(obj, path, rebuild, false);
}

ErrorReport* loadCompiledShaderFile(MtlTweaks& obj, const char* path, bool rebuild) {
  return loadShaderBytes(obj, path, rebuild, true);
}

ErrorReport* openMetaSLFile(MtlTweaks& obj, const char* path) {
  obj.closeMetaSLProject();
  if (!path || !*path) return fail("No shader file specified");
  IMill* mill = getMentalMill();
  if (!mill) return fail("Could not obtain IMill interface");
  InterfaceHandle<IMill_graph> graph(queryMill<IMill_graph>(mill, kQueryGraph));
  if (!graph) return fail("Could not obtain IMill_graph interface");
  InterfaceHandle<IMill_compiler> compiler(queryMill<IMill_compiler>(mill, kQueryCompiler));
  if (!compiler) return fail("Could not obtain IMill_compiler interface");
  InterfaceHandle<ICompiler_errors> errors(compiler->errors());
  if (!errors) return fail("Could not obtain ICompiler_errors interface");
  obj.project.reset(graph->load(path, 0, errors.get()));
  // Messages count as failure even if a project came back.
  if (errors->count() > 0 || !obj.project) {
    obj.project.reset(nullptr);
    printCompilerMessages(errors.get());
    return failure("Could not load %s", path);
  }
  // selectNode fails only with an empty node list, so there are no node references to release
  // here.
  if (ErrorReport* none = selectNode(obj)) {
    obj.project.reset(nullptr);
    obj.selectedNode = nullptr;
    return none;
  }
  return nullptr;
}

ErrorReport* openMetaSLFromMaterial(MtlTweaks& obj, Mtl* material) {
  obj.closeMetaSLProject();
  if (!material) return fail("No material specified");
  // Looked up on the first call and kept for the process, a null answer included.
  static IShaderGraphManagerCreator* creator = IShaderGraphManagerCreator::GetManagerCreator();
  IShaderGraphManager* manager = creator ? creator->managerOf(material) : nullptr;
  if (!manager) return fail("Material does not have a shade graph manager");
  IGraph* graph = manager->graph();
  MetaSLBaseGraph* metasl = graph ? graph->asMetaSLGraph() : nullptr;
  if (!metasl) return fail("Material does not have a MetaSL graph");
  // Without a surface node graph, one rebuild is tried before giving up.
  if (!metasl->surfaceNodeGraph()) {
    metasl->rebuild(0);
    if (!metasl->surfaceNodeGraph()) return fail("Material does not have a surface node graph");
  }
  IProject* library = metasl->graphLibrary();
  if (!library) return fail("Material has no graph library");
  // The project handle releases what it holds, so a separate reference to the material's library
  // is taken first.
  library->acquireFor(&obj);
  obj.project.reset(library);
  return selectNode(obj);
}

// Runs the chosen node through three stages: the front end compiles the graph, the back end turns
// its modules into shader text, and the engine compiles that text. The old shader goes first, so a
// failure before the last stage leaves the engine unloaded.
ErrorReport* compileMetaSLNode(MtlTweaks& obj, bool rebuild) {
  obj.engine().unload();
  if (rebuild) obj.deleteTweakBlocks();
  if (!obj.selectedNode) return fail("No MetaSL node specified");
  IMill* mill = getMentalMill();
  if (!mill) return fail("Could not obtain IMill interface");
  InterfaceHandle<IMill_compiler> compiler(queryMill<IMill_compiler>(mill, kQueryCompiler));
  if (!compiler) return fail("Could not obtain IMill_compiler interface");
  InterfaceHandle<ICompiler_options> options(compiler->options());
  if (!options) return fail("Could not obtain ICompiler_options interface");
  InterfaceHandle<ICompiler_errors> errors(compiler->errors());
  if (!errors) return fail("Could not obtain ICompiler_errors interface");
  const char* name = obj.selectedNode->name();
  options->set("shader_type", "surface");
  options->set("shader_name", name);
  options->set("preserve_light_loop", "true");
  options->set("resolve_unsized_arrays", "true");
  options->set("material_component", name);
  InterfaceHandle<ICompiledGraph> compiled(compiler->compile(obj.project.get(), errors.get(), options.get()));
  if (errors->count() > 0 || !compiled) {
    printCompilerMessages(errors.get());
    return fail("Could not compile shader graph");
  }
  InterfaceHandle<IMill_graph> graph(queryMill<IMill_graph>(mill, kQueryGraph));
  if (!graph) return fail("Could not obtain IMill_graph interface");
  quarn::CompilerBackend* backend = getCompilerBackend();
  quarn::CodeGenerator* generator = backend ? backend->createCodeGenerator(0) : nullptr;
  if (!generator) return fail("Could not obtain quarn::CodeGenerator");
  // The input borrows raw pointers, so `graph` and `compiled` must stay in scope until generate
  // returns.
  const quarn::CodeGeneratorInput input{graph.get(), compiled->modules(), name, nullptr};
  quarn::GeneratedShader* generated = generator->generate(&input);
  if (!generated) {
    generator->release();
    return fail("Could not generate final code");
  }
  const uint32_t n = generated->size();
  // An empty result still gets one zero byte and so reads as an empty string.
  std::unique_ptr<char[]> text(new (std::nothrow) char[n ? n : 1]());
  if (text && n) generated->copy(text.get(), n);
  generated->release();
  generator->release();
  // Tested after the two releases, so a failed allocation does not skip them.
  if (!text) return fail("Could not generate final code");
  if (ErrorReport* e = obj.engine().compileSource(text.get())) return e;
  // Looks variables up in the shader just compiled, so it cannot move above compileSource.
  obj.collectNodeTweaks();
  if (rebuild) obj.rebuildTweakBlocks();
  return nullptr;
}

// Leaves `holder` to the caller, which releases it afterwards. The text can contain a path, so it
// is passed on through "%s" and not as a format.
void reportLoadError(MtlTweaks& obj, const ErrorReport* holder) {
  char text[kLoadErrorTextBytes];
  TUtils::formatErrorReport(holder, text, sizeof text);
  obj.setMessage("%s", text);
  if (TUtils::TeskProgressCallback* log = TUtils::getTeskProgressCallback()) {
    CStr name = obj.objectFullName();
    log->error(name.data(), text);
  }
}
