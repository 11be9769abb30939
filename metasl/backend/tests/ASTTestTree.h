// Hand-built trees for the syntax-tree tests: front-end nodes kept alive for
// as long as the tree that copied them, and nodes of any class made below a
// given parent from (identifier, text).
#pragma once
#include "metasl/backend/ASTNodes.h"
#include "platform/metasl/FrontEndNode.h"

#include <deque>
#include <memory>

namespace quarn::testing {

class ASTTestTree {
  // First, so that the front-end nodes outlive the tree that points at them.
  std::deque<std::unique_ptr<MI::MSDK::FrontEndNode>> sources;

public:
  template <class X>
  X& add(ASTNode& parent, int nodeId, const char* text = nullptr) {
    sources.push_back(std::make_unique<MI::MSDK::FrontEndNode>(nodeId, text, 7, "shader.msl"));
    return *new X(&parent, sources.back().get());
  }
  // The root's own class needs no front-end node.
  ASTTree root;
};

}  // namespace quarn::testing
