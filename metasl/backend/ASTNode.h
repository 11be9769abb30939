// The base of every node of the back end's syntax tree: the ordered child
// list and what the node copied from its front-end node. A node joins its
// parent's list while it is constructed (so children stand in the order they
// were made) and owns its children and its acceptor; nodes are never removed,
// moved or copied, and deleting the root deletes the whole tree (without
// recursion, so a tree as deep as it is long is freed too). The front-end
// node is not owned. A tree is built and walked by one thread at a time.
#pragma once
#include "metasl/backend/NonCopyable.h"

#include <cstdint>
#include <memory>
#include <string>

namespace MI::MSDK {
class FrontEndNode;
}

namespace quarn {

using MI::MSDK::FrontEndNode;
class ASTVisitor;
class IAcceptor;

// The empty base of the per-traversal context objects that visitors carry.
class ASTContext {
public:
  virtual ~ASTContext() = default;
};

class ASTNode : public NonCopyable {
public:
  // Joins parent's children (when parent is not null), then copies the text,
  // file ("(null)" when the front end reports none), line and node identifier
  // of source (when not null).
  ASTNode(ASTNode* parent, FrontEndNode* source);
  ASTNode();
  virtual ~ASTNode();

  // Makes child the last child (it keeps its own parent pointer); nothing for null.
  void appendChild(ASTNode* child);
  // The child at index, walking the siblings; null outside [0, childCount).
  ASTNode* child(int index) const;
  // The acceptor's answer; true while the node has none (during construction).
  bool accept(ASTVisitor& visitor, ASTContext& context);

  std::unique_ptr<IAcceptor> acceptor;  // first, so that it is freed last
  int32_t nodeId = -1;
  std::string text;
  std::string sourceFile;
  int32_t sourceLine = -1;
  int32_t indexInParent = -1;
  uint32_t childCount = 0;
  ASTNode* parent = nullptr;
  ASTNode* previousSibling = nullptr;
  ASTNode* nextSibling = nullptr;
  ASTNode* firstChild = nullptr;
  ASTNode* lastChild = nullptr;
  FrontEndNode* source = nullptr;
};

}  // namespace quarn
