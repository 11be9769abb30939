// Syntax trees built from parse-tree fixtures for the back end's tests: a
// fixture (text in a test, or a file of tests/fixtures/) read with the
// builder's class names, the compilation's type system holding a reference
// on the fixture's graph, and one ASTTree per tree of the root module's
// first list below a root. The root dies first, the graph last. Also the
// class a node's acceptor dispatches to, read through a visitor.
#pragma once
#include "metasl/backend/ASTNodes.h"
#include "metasl/backend/TreeBuilder.h"
#include "metasl/backend/TypeTracker.h"
#include "platform/metasl/MslTreeFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quarn::testing {

struct FixtureTrees {
  std::unique_ptr<MI::MSDK::MslTreeFixture> fixture;
  TypeSystem typeSystem;
  std::unique_ptr<ASTTree> root;

  // The ASTTree of first-list tree i.
  ASTTree* tree(int i) const { return static_cast<ASTTree*>(root->child(i)); }
  MI::MSDK::FixtureGraph& graph() const { return fixture->graph; }
};

inline std::unique_ptr<FixtureTrees> treesOf(std::unique_ptr<MI::MSDK::MslTreeFixture> fixture) {
  auto t = std::make_unique<FixtureTrees>();
  t->fixture = std::move(fixture);
  t->fixture->graph.acquire();
  t->typeSystem.reset(&t->fixture->graph);
  t->root = std::make_unique<ASTTree>();
  MI::MSDK::FrontEndModule& m = t->fixture->root;
  for (int i = 0; i < m.firstTreeCount(); ++i) new ASTTree(t->root.get(), m.firstTree(i));
  return t;
}

// Trees of a fixture text; null (a test failure) when it does not parse.
inline std::unique_ptr<FixtureTrees> fixtureTrees(const std::string& text) {
  std::string message;
  auto f = MI::MSDK::parseMslTree(text, "test.msltree", message, &nodeIdOfClass);
  if (!f) {
    ADD_FAILURE() << message;
    return nullptr;
  }
  return treesOf(std::move(f));
}

// Trees of tests/fixtures/<name>.
inline std::unique_ptr<FixtureTrees> fixtureFileTrees(const std::string& name) {
  std::string message;
  auto f = MI::MSDK::readMslTree(std::string(TESK_SOURCE_DIR) + "/metasl/backend/tests/fixtures/" + name, message,
                                 &nodeIdOfClass);
  if (!f) {
    ADD_FAILURE() << message;
    return nullptr;
  }
  return treesOf(std::move(f));
}

// The name of the class whose operations a node's acceptor calls.
class ClassNameVisitor : public ASTVisitorBase<ASTContext> {
public:
  std::string name;
#define QUARN_CLASS_NAME_ENTER(X) \
  bool enter(X&, ASTContext&) override { return stop(#X); }
#define QUARN_CLASS_NAME_VISIT(X) \
  bool visit(X&, ASTContext&) override { return stop(#X); }
  QUARN_AST_NODE_CLASSES(QUARN_AST_IGNORE, QUARN_CLASS_NAME_ENTER)
  QUARN_AST_NODE_CLASSES(QUARN_CLASS_NAME_VISIT, QUARN_CLASS_NAME_VISIT)
#undef QUARN_CLASS_NAME_ENTER
#undef QUARN_CLASS_NAME_VISIT

private:
  bool stop(const char* className) {
    name = className;
    throw StopTraversal();
  }
};

inline std::string classNameOf(ASTNode* node) {
  if (!node) return "(none)";
  ClassNameVisitor v;
  v.traverse(*node);
  return v.name;
}

}  // namespace quarn::testing
