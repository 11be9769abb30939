// Fuzz target of the parse-tree fixtures through the back end: any bytes are
// refused with a message, or read, built into trees, analysed by the
// function visitor, typed by the type tracker at every node and written by
// the code generator, with no type reference left on the graph afterwards.
#include "metasl/backend/ASTNodes.h"
#include "metasl/backend/CodeWriter.h"
#include "metasl/backend/FunctionVisitor.h"
#include "metasl/backend/GLSLCodegen.h"
#include "metasl/backend/TreeBuilder.h"
#include "metasl/backend/TypeTracker.h"
#include "platform/metasl/MslTreeFixture.h"
#include "tools/mslprobe/MslProbe.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace quarn;
using namespace MI::MSDK;

namespace {

void typeEveryNode(TypeTracker& tracker, ASTNode* n) {
  for (ASTNode* c = n->firstChild; c; c = c->nextSibling) {
    tracker.typeOf(c);
    typeEveryNode(tracker, c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    // The builder's and the visitor's messages are expected; keep the log readable.
    std::freopen("/dev/null", "w", stdout);
    return true;
  }();
  (void)quiet;
  std::string message;
  auto fixture = parseMslTree(std::string(reinterpret_cast<const char*>(data), size), "fuzz.msltree", message,
                              &nodeIdOfClass);
  if (!fixture) {
    if (message.rfind("fuzz.msltree:", 0) != 0 || message.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  {
    TypeSystem typeSystem;
    fixture->graph.acquire();
    typeSystem.reset(&fixture->graph);
    ASTTree root;
    buildFixtureTrees(root, &fixture->root);
    FunctionVisitor functions(&typeSystem);
    functions.traverse(root);
    functions.usedFunctionNames();
    functions.declarations();
    TypeTracker tracker(&typeSystem);
    typeEveryNode(tracker, &root);
    std::ostringstream text;
    CodeWriter writer(text, "\t");
    const std::set<std::string> none;
    GLSLCodegen generator(writer, functions.stateNames(), functions.usedFunctionNames(), functions.declarations(), none,
                          none, "fuzz", &typeSystem);
    generator.traverse(root);
  }
  if (fixture->graph.heldReferences() != 0 || fixture->graph.overDrops() != 0 || fixture->graph.graphReferences() != 0)
    std::abort();
  return 0;
}
