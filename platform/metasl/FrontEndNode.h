// One node of a MetaSL parse tree as the mental mill front end hands it to
// the back end (stand-in): the node's kind (0 to 81 for the kinds the back end
// knows), its text (identifier, literal, operator or keyword; null when it has
// none), its children in source order, its line and file (null when the front
// end knows none) and, for an expression, the front end's information with
// its type. Tests build trees by hand with addChild; the fixture reader
// (MslTreeFixture.h) builds them from files. A node owns its children and
// its expression information; texts are the node's own and live as long as
// it; the type is borrowed from its owner (the fixture's graph). The operations
// are virtual, as the real front end's interface is, so that a test can
// watch the back end's calls. One thread at a time.
#pragma once
#include "platform/metasl/FrontEndType.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace MI::MSDK {

class FrontEndNode {
public:
  explicit FrontEndNode(int nodeId, const char* text = nullptr, int sourceLine = -1,
                        const char* sourceFile = nullptr)
      : id(nodeId), line(sourceLine) {
    if (text) ownText = text;
    if (sourceFile) ownFile = sourceFile;
  }
  virtual ~FrontEndNode() = default;
  FrontEndNode(const FrontEndNode&) = delete;
  FrontEndNode& operator=(const FrontEndNode&) = delete;

  virtual int nodeId() { return id; }
  virtual const char* text() { return ownText ? ownText->c_str() : nullptr; }
  virtual int childCount() { return int(children.size()); }
  // Null outside [0, childCount()).
  virtual FrontEndNode* child(int i) {
    return i >= 0 && size_t(i) < children.size() ? children[size_t(i)].get() : nullptr;
  }
  // Null for a node without expression information.
  virtual FrontEndExpressionInfo* expressionInfo() { return info.get(); }
  virtual int sourceLine() { return line; }
  virtual const char* sourceFile() { return ownFile ? ownFile->c_str() : nullptr; }

  // Appends a new child (of this node's file unless one is given) and answers it.
  FrontEndNode& addChild(int nodeId, const char* text = nullptr, int sourceLine = -1) {
    children.push_back(std::make_unique<FrontEndNode>(nodeId, text, sourceLine, sourceFile()));
    return *children.back();
  }

  // Gives the node expression information whose type is `type` (may be null).
  void setExpressionType(FrontEndType* type) { info = std::make_unique<ExpressionInfo>(type); }

private:
  struct ExpressionInfo final : FrontEndExpressionInfo {
    explicit ExpressionInfo(FrontEndType* t) : t(t) {}
    FrontEndType* type() override { return t; }
    FrontEndType* t;
  };

  int id;
  std::optional<std::string> ownText;
  int line;
  std::optional<std::string> ownFile;
  std::vector<std::unique_ptr<FrontEndNode>> children;
  std::unique_ptr<ExpressionInfo> info;
};

}  // namespace MI::MSDK
